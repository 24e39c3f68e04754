/*
 * Carries out each scripted action twice over: run_action changes the data file through the
 * collection procedures, while action_states applies the same change to a copy of a model and
 * keeps a snapshot after each store operation. Both address records by position, so a script only
 * makes sense when its actions run in order, each on what the one before it left. The small
 * helpers keep the model in the shape a file would have, with no empty groups. The bulk half needs
 * make_bulk_collection to run before run_bulk, since its deletion names a category by place and
 * id.
 */
#include "tests/reliability/actions.h"

#include <algorithm>
#include <cstring>

#include "catalogue/bulk.h"
#include "catalogue/catalogue.h"
#include "catalogue/collection.h"
#include "store/vek.h"
#include "tests/support/records.h"

namespace reliability {
namespace {

using testing_support::CheckedGroup;
using testing_support::Record;

using testing_support::category_bytes;
using testing_support::word_bytes;

// The pointer points into the model's own vector, so adding or erasing a group makes it invalid.
// Null means that no group has the key.
CheckedGroup* find(Model& model, int32_t key) {
    for (CheckedGroup& g : model)
        if (g.key == key) return &g;
    return nullptr;
}

// A missing group gives an empty record, but an index past the end of an existing group throws
// from at().
const Record& record_at(const Model& model, int32_t key, int32_t index) {
    for (const CheckedGroup& g : model)
        if (g.key == key) return g.records.at(static_cast<size_t>(index));
    static const Record none;
    return none;
}

// Word groups are keyed by category id while actions give a position, so every change to words
// goes through this lookup first.
int32_t category_id(const Model& model, int32_t position) {
    const Record& r = record_at(model, kCategoryGroup, position);
    return decode_category(r.data(), static_cast<int32_t>(r.size())).id;
}

// A new group goes to the end of the model, because same_records compares groups in order. The 0
// takes no part in that comparison.
void append(Model& model, int32_t key, const Record& record) {
    if (CheckedGroup* g = find(model, key)) g->records.push_back(record);
    else model.push_back({key, 0, {record}});
}

void erase_at(Model& model, int32_t key, int32_t index) {
    CheckedGroup* g = find(model, key);
    g->records.erase(g->records.begin() + index);
    // Erasing the last record removes its group too, so the model never keeps an empty one.
    // Subtracting data() turns the pointer into an index.
    if (g->records.empty()) model.erase(model.begin() + (g - model.data()));
}

void replace_at(Model& model, int32_t key, int32_t index, const Record& record) {
    find(model, key)->records.at(static_cast<size_t>(index)) = record;
}

int32_t status_of(collection::Status status) {
    switch (status) {
    case collection::Status::Ok: return VEK_OK;
    case collection::Status::Failed: return VEK_EIO;
    default: return VEK_EINVAL;
    }
}

// Encodes the text and decodes it again, so the record handed to the collection comes from the
// same bytes that action_states puts in the model.
WordRecord word_record(const Action& action) {
    const Record r = word_bytes(action.text, action.body);
    return decode_word(r.data(), static_cast<int32_t>(r.size()));
}

}  // namespace

std::vector<Action> standard_script() {
    using K = Action::Kind;
    // Positions count at the moment an action runs. After category 1 is deleted and "fourth"
    // added, position 2 is "fourth", which gets "late"; once category 0 goes, "fourth" is at
    // position 1, and the final action deletes "late", its only word.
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
    // The script addresses records by position, as a caller that shows
    // nothing does; the procedures are the program's own.
    const collection::CategoryAt category{action.category, collection::kAnyId};
    int32_t id = 0;
    switch (action.kind) {
    case K::AddCategory:
        return status_of(collection::add_category(kDataFileName, action.text));
    case K::AddWord:
        return status_of(collection::add_word(kDataFileName, category, word_record(action)));
    case K::RenameCategory:
        return status_of(collection::rename_category(kDataFileName, category, action.text));
    case K::EditWord:
    case K::DeleteWord: {
        // Words are addressed by category id, so the position is resolved first. If that fails,
        // its status is returned and no word is touched.
        if (const auto s = collection::category_id_at(kDataFileName, action.category, &id); s != collection::Status::Ok)
            return status_of(s);
        const collection::WordAt word{id, action.word, collection::kAnyNode};
        return status_of(action.kind == K::EditWord ? collection::replace_word(kDataFileName, word, word_record(action))
                                                    : collection::delete_word(kDataFileName, word));
    }
    case K::DeleteCategory:
        return status_of(collection::delete_category(kDataFileName, category));
    }
    return VEK_EINVAL;
}

std::vector<Model> action_states(const Model& before, const Action& action) {
    using K = Action::Kind;
    std::vector<Model> states;
    Model m = before;
    // Each step stores a full copy, so later changes to m leave the earlier states as they were.
    auto step = [&] { states.push_back(m); };
    switch (action.kind) {
    case K::AddCategory: {
        // The new id is one above the largest in use, not the count: ids 1 and 3 give 4, and no
        // categories give 1. Deleting the category with the largest id frees that id for reuse,
        // which is how a leftover group can be in the way.
        int32_t largest = 0;
        if (const CheckedGroup* g = find(m, kCategoryGroup))
            for (const Record& r : g->records)
                largest = std::max(largest, decode_category(r.data(), static_cast<int32_t>(r.size())).id);
        // A group of words left behind under the new id goes first.
        if (CheckedGroup* orphan = find(m, largest + 1)) {
            m.erase(m.begin() + (orphan - m.data()));
            step();
        }
        append(m, kCategoryGroup, category_bytes(largest + 1, action.text));
        step();
        break;
    }
    case K::AddWord:
        append(m, category_id(m, action.category), word_bytes(action.text, action.body));
        step();
        break;
    // A rename or an edit is one replacement: the group shows the old
    // record or the new one in its place, never both.
    case K::RenameCategory:
        replace_at(m, kCategoryGroup, action.category, category_bytes(category_id(m, action.category), action.text));
        step();
        break;
    case K::EditWord:
        replace_at(m, category_id(m, action.category), action.word, word_bytes(action.text, action.body));
        step();
        break;
    case K::DeleteWord:
        // Deleting a category's only word removes the group in the same step, so there is still
        // one state.
        erase_at(m, category_id(m, action.category), action.word);
        step();
        break;
    case K::DeleteCategory: {
        // The category record first, then its words' group as a whole.
        const int32_t id = category_id(m, action.category);
        // The id has to be read before this erase, since afterwards the position names the next
        // category or none.
        erase_at(m, kCategoryGroup, action.category);
        step();
        // A category without words has no group, so its deletion gives one state instead of two.
        if (CheckedGroup* words = find(m, id)) {
            m.erase(m.begin() + (words - m.data()));
            step();
        }
        break;
    }
    }
    return states;
}

// Order counts: the same groups in a different sequence are not equal.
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
            // Shows at most 12 bytes and stops at a zero byte or the record's end, so "renamed
            // member" appears as "renamed memb".
            for (size_t i = from; i < r.size() && i < from + 12 && r[i] != 0; ++i) text += static_cast<char>(r[i]);
            out += text + ",";
        }
        out += "] ";
    }
    return out;
}

std::vector<std::string> shown_collection(const char* path, bool* readable) {
    using collection::Status;
    *readable = false;
    std::vector<std::string> lines;
    std::vector<collection::ListedCategory> categories;
    // Any failed read returns an empty list, dropping the lines gathered so far. An empty list
    // with *readable true therefore means a file without categories.
    if (collection::list_categories(path, &categories) != Status::Ok) return {};
    for (const auto& c : categories) {
        const int32_t id = c.record.id;
        lines.push_back(std::to_string(id) + " " + std::string(field_text(c.record.name, kNameSize)));
        std::vector<int32_t> nodes;
        if (collection::list_word_nodes(path, id, &nodes) != Status::Ok) return {};
        for (size_t i = 0; i < nodes.size(); ++i) {
            WordRecord w;
            if (collection::read_word(path, {id, static_cast<int32_t>(i), nodes[i]}, &w) != Status::Ok) return {};
            lines.push_back("  " + std::string(field_text(w.title, kNameSize)) + " / " +
                            std::string(field_text(w.body, kBodySize)));
        }
    }
    *readable = true;
    return lines;
}

void make_bulk_collection() {
    using collection::Status;
    // One pass for the large category, as an import into no file writes it.
    collection::NewCategory large{1, "large", {}};
    for (int i = 0; i < kLargeCategory; ++i)
        large.words.push_back(word_record({Action::Kind::AddWord, 0, 0, "w" + std::to_string(i), "large"}));
    collection::write_collection(kDataFileName, {large, {2, "small", {}}});
    // The pair is position and id: the second category, with id 2, gets its first word here.
    collection::add_word(kDataFileName, {1, 2}, word_record({Action::Kind::AddWord, 0, 0, "s", "small"}));
    collection::add_category(kDataFileName, "third");
    // Dead space for a compaction to drop.
    collection::rename_category(kDataFileName, {2, 3}, "renamed");
    collection::replace_word(kDataFileName, {1, 0, collection::kAnyNode},
                             word_record({Action::Kind::EditWord, 0, 0, "edited", "large"}));
}

bool run_bulk(Bulk procedure) {
    switch (procedure) {
    case Bulk::Import: {
        std::vector<collection::NewCategory> added(3);
        for (size_t c = 0; c < added.size(); ++c) {
            added[c].name = "imported " + std::to_string(c);
            // The three categories get 0, 2 and 4 words, so the import also covers one without
            // words.
            for (size_t i = 0; i < 2 * c; ++i)
                added[c].words.push_back(word_record({Action::Kind::AddWord, 0, 0, "i" + std::to_string(i), "in"}));
        }
        return collection::add_categories(kDataFileName, added) == collection::Status::Ok;
    }
    case Bulk::DeleteLargeCategory:
        // Position 0 with id 1 is the large category that make_bulk_collection wrote first.
        return collection::delete_category(kDataFileName, {0, 1}) == collection::Status::Ok;
    case Bulk::Compact: {
        collection::CompactReport report;
        return collection::compact(kDataFileName, false, &report) == collection::CompactResult::Ok;
    }
    }
    return false;
}

}  // namespace reliability
