#include "tests/reliability/actions.h"

#include <algorithm>
#include <cstring>

#include <unistd.h>

#include "catalogue/catalogue.h"
#include "tests/support/records.h"

namespace reliability {
namespace {

using testing_support::CheckedGroup;
using testing_support::Record;

using testing_support::category_bytes;
using testing_support::word_bytes;

CheckedGroup* find(Model& model, int32_t key) {
    for (CheckedGroup& g : model)
        if (g.key == key) return &g;
    return nullptr;
}

const Record& record_at(const Model& model, int32_t key, int32_t index) {
    for (const CheckedGroup& g : model)
        if (g.key == key) return g.records.at(static_cast<size_t>(index));
    static const Record none;
    return none;
}

int32_t category_id(const Model& model, int32_t position) {
    const Record& r = record_at(model, kCategoryGroup, position);
    return decode_category(r.data(), static_cast<int32_t>(r.size())).id;
}

void append(Model& model, int32_t key, const Record& record) {
    if (CheckedGroup* g = find(model, key)) g->records.push_back(record);
    else model.push_back({key, 0, {record}});
}

void insert_at(Model& model, int32_t key, int32_t index, const Record& record) {
    CheckedGroup* g = find(model, key);
    g->records.insert(g->records.begin() + index, record);
}

void erase_at(Model& model, int32_t key, int32_t index) {
    CheckedGroup* g = find(model, key);
    g->records.erase(g->records.begin() + index);
    if (g->records.empty()) model.erase(model.begin() + (g - model.data()));
}

// Opens the data file read-write, creating it when it is missing.
int32_t open_or_create(VekHandle* handle) {
    if (vek_open(kDataFileName, VEK_MODE_READWRITE, handle) == VEK_OK) return VEK_OK;
    return vek_create(kDataFileName, handle);
}

// Closes the file; a failing close turns a success into VEK_EIO.
int32_t finish(VekHandle* handle, int32_t status) {
    const int closed = vek_close(handle);
    return status == VEK_OK && closed != 0 ? VEK_EIO : status;
}

int32_t rewrite_at(int32_t key, int32_t index, const Action& action) {
    VekHandle handle{};
    int32_t rc = vek_open(kDataFileName, VEK_MODE_READWRITE, &handle);
    if (rc != VEK_OK) return rc;
    if ((rc = seek_record(&handle, key, index)) != VEK_OK) return finish(&handle, rc);
    Record replacement;
    if (key == kCategoryGroup) {
        CategoryRecord record;
        if ((rc = read_current_category(&handle, &record)) != VEK_OK) return finish(&handle, rc);
        replacement = category_bytes(record.id, action.text);
    } else {
        WordRecord word;
        if ((rc = read_current_word(&handle, &word)) != VEK_OK) return finish(&handle, rc);
        replacement = word_bytes(action.text, action.body);
    }
    rc = rewrite_current(&handle, replacement.data(), static_cast<int32_t>(replacement.size()));
    return finish(&handle, rc);
}

}  // namespace

std::vector<Action> standard_script() {
    using K = Action::Kind;
    return {
        {K::AddCategory, 0, 0, "daily", ""},
        {K::AddCategory, 0, 0, "\x8e\x64\x8e\x96", ""},  // Shift_JIS "work"
        {K::AddWord, 0, 0, "hello", "world"},
        {K::AddWord, 0, 0, "second", std::string(127, 'b')},
        {K::AddWord, 1, 0, "w", "in the second category"},
        {K::AddWord, 0, 0, "third", ""},
        {K::RenameCategory, 0, 0, "renamed head", ""},
        {K::EditWord, 0, 0, "edited head", "new body"},
        {K::EditWord, 0, 2, "edited last", "x"},
        {K::AddCategory, 0, 0, "third category", ""},
        {K::AddWord, 2, 0, "t", "b"},
        {K::RenameCategory, 1, 0, "renamed member", ""},
        {K::DeleteWord, 0, 1, "", ""},
        {K::DeleteWord, 0, 0, "", ""},
        {K::DeleteCategory, 1, 0, "", ""},
        {K::AddCategory, 0, 0, "fourth", ""},
        {K::AddWord, 2, 0, "late", "word"},
        {K::DeleteCategory, 0, 0, "", ""},
        {K::EditWord, 0, 0, "after delete", "y"},
        {K::DeleteWord, 1, 0, "", ""},
    };
}

int32_t run_action(const Action& action) {
    using K = Action::Kind;
    VekHandle handle{};
    int32_t rc = VEK_OK;
    int32_t id = 0;
    switch (action.kind) {
    case K::AddCategory: {
        // The program creates the file when it starts; the script does it
        // before its first action.
        if (access(kDataFileName, F_OK) != 0) {
            if ((rc = vek_create(kDataFileName, &handle)) != VEK_OK) return rc;
            if ((rc = finish(&handle, VEK_OK)) != VEK_OK) return rc;
        }
        if ((rc = next_category_id(&id)) != VEK_OK) return rc;
        if ((rc = open_or_create(&handle)) != VEK_OK) return rc;
        const Record r = category_bytes(id, action.text);
        return finish(&handle, vek_insert(&handle, kCategoryGroup, kCategoryRecordSize, r.data()));
    }
    case K::AddWord: {
        if ((rc = category_id_at(action.category, &id)) != VEK_OK) return rc;
        if ((rc = open_or_create(&handle)) != VEK_OK) return rc;
        const Record r = word_bytes(action.text, action.body);
        return finish(&handle, vek_insert(&handle, id, kWordRecordSize, r.data()));
    }
    case K::RenameCategory:
        return rewrite_at(kCategoryGroup, action.category, action);
    case K::EditWord:
        if ((rc = category_id_at(action.category, &id)) != VEK_OK) return rc;
        return rewrite_at(id, action.word, action);
    case K::DeleteWord:
        if ((rc = category_id_at(action.category, &id)) != VEK_OK) return rc;
        if ((rc = vek_open(kDataFileName, VEK_MODE_READWRITE, &handle)) != VEK_OK) return rc;
        if ((rc = seek_record(&handle, id, action.word)) == VEK_OK) rc = vek_delete(&handle);
        return finish(&handle, rc);
    case K::DeleteCategory:
        if ((rc = category_id_at(action.category, &id)) != VEK_OK) return rc;
        if ((rc = vek_open(kDataFileName, VEK_MODE_READWRITE, &handle)) != VEK_OK) return rc;
        // Words first, from the front; the record itself last, and only
        // once the group is really gone: a failed read is not an empty
        // group, and a record deleted before its words would leave them to
        // the next category that gets the same id.
        while ((rc = vek_find(&handle, id)) == VEK_OK)
            if ((rc = vek_delete(&handle)) != VEK_OK) return finish(&handle, rc);
        if (rc != VEK_ENOTFOUND) return finish(&handle, rc);
        if ((rc = seek_record(&handle, kCategoryGroup, action.category)) == VEK_OK) rc = vek_delete(&handle);
        return finish(&handle, rc);
    }
    return VEK_EINVAL;
}

std::vector<Model> action_states(const Model& before, const Action& action) {
    using K = Action::Kind;
    std::vector<Model> states;
    Model m = before;
    auto step = [&] { states.push_back(m); };
    switch (action.kind) {
    case K::AddCategory: {
        int32_t largest = 0;
        if (const CheckedGroup* g = find(m, kCategoryGroup))
            for (const Record& r : g->records)
                largest = std::max(largest, decode_category(r.data(), static_cast<int32_t>(r.size())).id);
        append(m, kCategoryGroup, category_bytes(largest + 1, action.text));
        step();
        break;
    }
    case K::AddWord:
        append(m, category_id(m, action.category), word_bytes(action.text, action.body));
        step();
        break;
    case K::RenameCategory: {
        const Record r = category_bytes(category_id(m, action.category), action.text);
        insert_at(m, kCategoryGroup, action.category, r);
        step();
        erase_at(m, kCategoryGroup, action.category + 1);
        step();
        break;
    }
    case K::EditWord: {
        const int32_t id = category_id(m, action.category);
        insert_at(m, id, action.word, word_bytes(action.text, action.body));
        step();
        erase_at(m, id, action.word + 1);
        step();
        break;
    }
    case K::DeleteWord:
        erase_at(m, category_id(m, action.category), action.word);
        step();
        break;
    case K::DeleteCategory: {
        const int32_t id = category_id(m, action.category);
        while (find(m, id)) {
            erase_at(m, id, 0);
            step();
        }
        erase_at(m, kCategoryGroup, action.category);
        step();
        break;
    }
    }
    return states;
}

bool same_records(const Model& a, const Model& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].key != b[i].key || a[i].records != b[i].records) return false;
    return true;
}

std::string describe(const Model& model) {
    std::string out;
    for (const CheckedGroup& g : model) {
        out += std::to_string(g.key) + ":[";
        for (const Record& r : g.records) {
            // Categories by their name, words by their title.
            const size_t from = g.key == kCategoryGroup ? 4 : 0;
            std::string text;
            for (size_t i = from; i < r.size() && i < from + 12 && r[i] != 0; ++i) text += static_cast<char>(r[i]);
            out += text + ",";
        }
        out += "] ";
    }
    return out;
}

}  // namespace reliability
