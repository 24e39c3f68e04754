// What a screen reader's reading of one word costs, beside painting it
// (run with QT_QPA_PLATFORM=offscreen): the last word of the first and of
// the last category of the large collections, each 1,000 words long.
//
//   paint        the dialog draws the word whole into pixels, as the list
//                does when the word is exposed
//   texts        the accessibility layer's one reading of the word: the
//                title and the body recorded from one drawing
//   name, description
//                one request of a screen reader each, through the item's
//                accessibility interface, as the AT-SPI bridge makes it
//
// Nothing is kept between requests, so each costs its own opens and walk:
// the fopen and fread counters give them per operation.
#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>

#include "bench/fixtures.h"
#include "tests/support/fault_io.h"
#include "ui/pelumo_dlg.h"
#include "ui/resource.h"
#include "ui/winsys/qt/application.h"
#include "ui/winsys/qt/dialog_window.h"
#include "ui/winsys/qt/list_accessible.h"
#include "ui/winsys/qt/list_box.h"
#include "ui/winsys/qt/surface.h"

namespace {

using winsys::qt::DialogWindow;
using winsys::qt::OwnerDrawList;

void settle(OwnerDrawList* list) {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (list) list->Flush();
    }
}

// Runs `with` on the main dialog over the collection in `dir`, category
// `category` selected, once the list has drawn what it shows.
void run_on_dialog(const std::string& dir, int category, const std::function<void(OwnerDrawList*)>& with) {
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    CPelumoDlg dlg(nullptr);
    std::function<void()> poll;
    poll = [&] {
        auto* dialog = dynamic_cast<DialogWindow*>(QApplication::activeModalWidget());
        auto* list = dialog ? dynamic_cast<OwnerDrawList*>(dialog->Control(IDC_WORD_LIST)) : nullptr;
        if (list == nullptr || !list->isVisible() || list->Image().isNull()) {
            QTimer::singleShot(0, poll);
            return;
        }
        settle(list);
        if (category != 0) {
            static_cast<winsys::ComboBox&>(dialog->Combo(IDC_CATEGORY_COMBO)).SetCurSel(category);
            dlg.OnSelchangeCategory();
            settle(list);
        }
        with(list);
        dialog->EndDialog(winsys::IDCANCEL);
    };
    QTimer::singleShot(0, poll);
    dlg.DoModal();
    std::filesystem::current_path(previous);
}

enum class Op { paint, texts, name, description };

const char* op_name(Op op) {
    switch (op) {
        case Op::paint: return "paint";
        case Op::texts: return "texts";
        case Op::name: return "name";
        case Op::description: return "description";
    }
    return "";
}

void measure(benchmark::State& state, std::string dir, int category, Op op) {
    run_on_dialog(dir, category, [&](OwnerDrawList* list) {
        const int last = static_cast<winsys::ListBox*>(list)->GetCount() - 1;
        if (last < 0) {
            bench::fail(state, "the category has no words");
            return;
        }
        QImage image = list->Image().copy();
        QAccessibleInterface* item = QAccessible::queryAccessibleInterface(list)->child(last);
        if (item == nullptr) {
            bench::fail(state, "the list has no accessible item for its last word");
            return;
        }
        QString read;
        std::function<void()> run;
        switch (op) {
            case Op::paint:
                run = [&] {
                    winsys::qt::ImageSurface surface(image, list->font(), list->palette().color(QPalette::Base),
                                                     list->palette().color(QPalette::Text));
                    surface.FillRect(list->ItemRect(last));
                    list->DrawItemOn(last, surface);
                };
                break;
            case Op::texts:
                run = [&] {
                    const winsys::qt::ItemTexts texts = winsys::qt::ReadItemTexts(*list, last);
                    read = texts.first + texts.second;
                };
                break;
            case Op::name: run = [&] { read = item->text(QAccessible::Name); }; break;
            case Op::description: run = [&] { read = item->text(QAccessible::Description); }; break;
        }
        for (auto _ : state) {
            run();
            benchmark::DoNotOptimize(read);
        }
        if (op != Op::paint && read.isEmpty()) {
            bench::fail(state, "the last word read empty");
            return;
        }
        fault_io::arm(0);
        run();
        state.counters["fopen"] = static_cast<double>(fault_io::calls(fault_io::Call::fopen));
        state.counters["fread"] = static_cast<double>(fault_io::calls(fault_io::Call::fread));
        fault_io::disarm();
        if (op == Op::paint) state.SetLabel("floor");
    });
}

}  // namespace

int main(int argc, char** argv) {
    bench::parse_options(&argc, argv);
    QApplication application(argc, argv);
    winsys::qt::SetUpApplication();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    for (const char* name : {"interleaved", "added"}) {
        const bench::Collection& c = bench::collection(name);
        const std::string dir = bench::program_dir(std::string("a11y-") + c.name, c.path);
        for (int category : {0, c.categories - 1}) {
            for (Op op : {Op::paint, Op::texts, Op::name, Op::description}) {
                const std::string id = std::string("a11y/last_word/") + name + "/c" + std::to_string(category + 1) +
                                       "/" + op_name(op);
                benchmark::RegisterBenchmark(id.c_str(), measure, dir, category, op);
            }
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::cleanup();
    return bench::failed() ? 1 : 0;
}
