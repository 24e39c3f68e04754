// Command routing shared by every backend.
#include "ui/winsys/winsys.h"

namespace winsys {

// The first matching entry wins, so a later duplicate is never reached. The result points into the
// table itself, so CommandTable must return a span over storage that outlives the call.
const CommandEntry* Dialog::Route(Event event, int id) const {
    for (const CommandEntry& entry : CommandTable()) {
        if (entry.event == event && entry.id == id) return &entry;
    }
    return nullptr;
}

// The table comes first, so a dialog can replace OK or Cancel with a handler of its own; another
// number without an entry does nothing.
void Dialog::DispatchCommand(int id) {
    if (const CommandEntry* entry = Route(Event::Clicked, id)) {
        (this->*entry->handler)();
    } else if (id == IDOK) {
        OnOK();
    } else if (id == IDCANCEL) {
        OnCancel();
    }
}

void Dialog::DispatchNotify(int id, int code) {
    // CBN_SELCHANGE and LBN_SELCHANGE are the same code.
    if (code != CBN_SELCHANGE && code != LBN_DBLCLK) return;
    const Event event = code == CBN_SELCHANGE ? Event::SelChange : Event::DblClk;
    if (const CommandEntry* entry = Route(event, id)) (this->*entry->handler)();
}

void Dialog::DispatchDrawItem(int id, DrawItem* item) { OnDrawItem(id, item); }

void Dialog::DispatchDrawItemsBegin(int id) { OnDrawItemsBegin(id); }

void Dialog::DispatchDrawItemsEnd(int id) { OnDrawItemsEnd(id); }

bool Dialog::DispatchGetItemTip(int id, int item, std::string* tip) { return OnGetItemTip(id, item, tip); }

void Dialog::DispatchSysCommand(uint32_t id, intptr_t param) { OnSysCommand(id, param); }

void Dialog::DispatchPaint(Surface& dc) { OnPaint(dc); }

void Dialog::DispatchShown() { OnShown(); }

namespace {
App* the_app = nullptr;
}

App::App() { the_app = this; }
// Clears the pointer only while it still names this object: if A and then B are created,
// destroying A leaves GetApp returning B.
App::~App() {
    if (the_app == this) the_app = nullptr;
}
App* GetApp() { return the_app; }

}  // namespace winsys
