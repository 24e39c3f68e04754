// Shared fixture of the main-window tests: a temporary current directory,
// the scripted window system, and builders and readers of "pelumo.vek"
// that go through the store.
#ifndef PELUMO_TESTS_UI_UI_FIXTURE_H
#define PELUMO_TESTS_UI_UI_FIXTURE_H

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "store/vek.h"
#include "tests/support/fault_io.h"
#include "tests/support/records.h"
#include "tests/support/scripted.h"
#include "tests/support/sjis_text.h"
#include "tests/support/temp_dir.h"
#include "ui/pelumo_dlg.h"
#include "ui/resource.h"
#include "ui/texts.h"

using testing_support::sjis;

struct Category {
    int32_t id;
    std::string name;
    friend bool operator==(const Category&, const Category&) = default;
};
struct Word {
    std::string title, body;
    friend bool operator==(const Word&, const Word&) = default;
};

class UiTest : public ::testing::Test {
protected:
    // Every command, refresh and paint closes the file it opened.
    void TearDown() override { EXPECT_EQ(fault_io::open_streams(), streams_at_start_) << "a file was left open"; }

    // Writes categories (and optionally words per category id) to a new file.
    void MakeStore(const std::vector<Category>& categories,
                   const std::vector<std::pair<int32_t, Word>>& words = {}) {
        VekHandle h{};
        ASSERT_EQ(vek_create(kDataFileName, &h), VEK_OK);
        for (const Category& c : categories) {
            const auto bytes = testing_support::category_bytes(c.id, c.name);
            ASSERT_EQ(vek_insert(&h, 0, kCategoryRecordSize, bytes.data()), VEK_OK);
        }
        for (const auto& [id, w] : words) {
            const auto bytes = testing_support::word_bytes(w.title, w.body);
            ASSERT_EQ(vek_insert(&h, id, kWordRecordSize, bytes.data()), VEK_OK);
        }
        ASSERT_EQ(vek_close(&h), 0);
    }

    // The collection the two-program tests share: 挨拶 (1): おはよう, お礼,
    // 締め; 住所 (2): 自宅; 署名 (3): 会社; the words of the groups
    // interleaved in the file, as a collection edited over time has them.
    void MakeGreetingsCollection() {
        MakeStore({{1, sjis("挨拶")}, {2, sjis("住所")}, {3, sjis("署名")}},
                  {{1, {sjis("おはよう"), "1"}},
                   {1, {sjis("お礼"), "2"}},
                   {2, {sjis("自宅"), "4"}},
                   {1, {sjis("締め"), "3"}},
                   {3, {sjis("会社"), "5"}}});
    }

    static std::vector<Category> Categories() {
        std::vector<Category> out;
        VekHandle h{};
        if (vek_open(kDataFileName, VEK_MODE_READONLY, &h) != VEK_OK) return out;
        if (vek_find(&h, 0) == VEK_OK) {
            do {
                CategoryRecord r;
                EXPECT_EQ(read_current_category(&h, &r), VEK_OK);
                out.push_back({r.id, std::string(field_text(r.name, kNameSize))});
            } while (vek_next(&h) == VEK_OK);
        }
        vek_close(&h);
        return out;
    }

    static std::vector<Word> Words(int32_t id) {
        std::vector<Word> out;
        VekHandle h{};
        if (vek_open(kDataFileName, VEK_MODE_READONLY, &h) != VEK_OK) return out;
        if (vek_find(&h, id) == VEK_OK) {
            do {
                WordRecord r;
                EXPECT_EQ(read_current_word(&h, &r), VEK_OK);
                out.push_back({std::string(field_text(r.title, kNameSize)), std::string(field_text(r.body, kBodySize))});
            } while (vek_next(&h) == VEK_OK);
        }
        vek_close(&h);
        return out;
    }

    // Opens the main dialog as the running window.
    scripted::Window& Start() { return sys.Open(dlg); }

    scripted::Combo& combo(scripted::Window& w) { return w.combo(IDC_CATEGORY_COMBO); }
    scripted::List& list(scripted::Window& w) { return w.list(IDC_WORD_LIST); }

    const long streams_at_start_ = fault_io::open_streams();
    testing_support::TempDir dir;
    scripted::System sys;
    CPelumoDlg dlg{nullptr};
};

// A dialog script that types into edits and presses a button.
inline scripted::DialogScript Fill(std::vector<std::pair<int, std::string>> texts, int button = winsys::IDOK) {
    return [texts = std::move(texts), button](scripted::Window& w) {
        for (const auto& [id, text] : texts) w.edit(id).Type(text);
        return button;
    };
}

// What an entry dialog's edits held, by control id, when it was confirmed.
using EditTexts = std::map<int, std::string>;

// Types like Fill, records in `*held` what the edits hold once typed into,
// runs `meanwhile` (what another program does before the command's change),
// and presses `button`.
inline scripted::DialogScript FillAndKeep(std::vector<std::pair<int, std::string>> texts,
                                          std::shared_ptr<EditTexts> held, std::function<void()> meanwhile = {},
                                          int button = winsys::IDOK) {
    return [texts = std::move(texts), held, meanwhile, button](scripted::Window& w) {
        for (const auto& [id, text] : texts) {
            w.edit(id).Type(text);
            (*held)[id] = w.edit(id).text;
        }
        if (meanwhile) meanwhile();
        return button;
    };
}

// Checks that the dialog opens holding exactly `*held`, then presses
// `button` (Cancel unless told).
inline scripted::DialogScript Holds(std::shared_ptr<const EditTexts> held, int button = winsys::IDCANCEL) {
    return [held, button](scripted::Window& w) {
        for (const auto& [id, text] : *held) EXPECT_EQ(w.edit(id).text, text) << "edit " << id;
        return button;
    };
}

#endif
