// A scripted sequence of catalogue actions, shaped like the program's
// commands (add, rename and delete categories; add, edit and delete words),
// that can be run for real on "pelumo.vek" in the current directory or
// replayed on a model of the file's groups.
//
// The model is the checker's view: groups in head-chain order with their
// records. Each action expands into the states its store operations make
// visible (one insert, one replacement for a rename or an edit, the record
// and then its words' group when a category goes), so that a test
// can list every state a file may show when the action is cut off part way.
#ifndef PELUMO_TESTS_RELIABILITY_ACTIONS_H
#define PELUMO_TESTS_RELIABILITY_ACTIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "store/vek.h"
#include "tests/support/checker.h"

namespace reliability {

using Model = std::vector<testing_support::CheckedGroup>;

struct Action {
    enum class Kind { AddCategory, AddWord, RenameCategory, EditWord, DeleteWord, DeleteCategory } kind;
    int32_t category = 0;  // combo position (all but AddCategory)
    int32_t word = 0;      // list position (EditWord, DeleteWord)
    std::string text;      // name, or the title of a word
    std::string body;      // body of a word
};

// A sequence of actions touching every kind of change, heads and members.
std::vector<Action> standard_script();

// Runs one action on "pelumo.vek" in the current directory through the
// collection's procedures, which the window's commands call too. Returns
// VEK_OK, VEK_EIO for a failed procedure, VEK_EINVAL for any other outcome.
int32_t run_action(const Action& action);

// The states of the model that each store operation of `action` leaves,
// in order: the last one is the state after the whole action; the model
// before the action is not included.
std::vector<Model> action_states(const Model& before, const Action& action);

// Whether two models hold the same groups and records (node offsets aside).
bool same_records(const Model& a, const Model& b);

// "key:[rec,rec] key:[...]" with each record's first bytes, for messages.
std::string describe(const Model& model);

// What the program's readers show of the data file at `path`: each
// category's id and name, then its words' titles and bodies, one a line,
// in order. Empty with *readable false when a reader fails.
std::vector<std::string> shown_collection(const char* path, bool* readable);

// The procedures that change many records at once, run on "pelumo.vek" in
// the current directory as pelumo-cli and the window run them.
enum class Bulk { Import, DeleteLargeCategory, Compact };
// The collection each of them starts from: a few categories with words,
// the first with `kLargeCategory` of them, and dead space left by edits.
inline constexpr int kLargeCategory = 300;
void make_bulk_collection();
// Runs one; true when it reported success.
bool run_bulk(Bulk procedure);

}  // namespace reliability

#endif
