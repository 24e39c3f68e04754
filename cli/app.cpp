#include "cli/app.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include <unistd.h>

#include "catalogue/bulk.h"
#include "catalogue/collection.h"
#include "clipkeep/clipkeep.h"
#include "cli/escape.h"
#include "cli/fields.h"
#include "cli/input.h"
#include "cli/snapshot.h"
#include "cli/transfer.h"
#include "verify/verify.h"

#ifndef PELUMO_VERSION_STRING
#error "PELUMO_VERSION_STRING must name the project version"
#endif

namespace cli {
namespace {

constexpr char kProgram[] = "pelumo-cli";

// Thrown to end a command with a status after its message was printed.
struct Exit {
    int status;
};

[[noreturn]] void fail(int status, const std::string& message) {
    std::cerr << kProgram << ": " << message << '\n';
    throw Exit{status};
}

void notice(const std::string& message) { std::cerr << kProgram << ": " << message << '\n'; }

std::string field_of(const char* field, int32_t size) { return std::string(::field_text(field, size)); }

std::string shown(std::string_view stored, Kind kind) { return escape(from_field(stored, kind)); }

struct Options {
    std::string file = kDataFileName;
    std::string category, title, body, name, import_file, output, format = "json", line;
    bool all = false, salvage = false, from_line = false;
    // What edit changes, and what delete and edit were given.
    std::string new_title, new_body;
    bool new_title_given = false, new_body_given = false, category_given = false, title_given = false;
};

// ------------------------------------------------------------ reading

// What a failed procedure of the collection tells, and the exit status
// it gives: the one place where the collection's statuses and causes
// become pelumo-cli's messages.
std::string cause_text(collection::Cause cause) {
    using collection::Cause;
    switch (cause) {
        case Cause::None: return {};
        case Cause::LockHeld: return "another program holds its lock";
        case Cause::DiskFull: return "no space left on the device";
        case Cause::NoPermission: return "permission denied";
        case Cause::ReadOnly: return "the file or its file system is read-only";
        case Cause::TooLarge: return "the file would grow past what its format can address (2 GiB)";
        case Cause::NotRegular: return "not a regular file";
        case Cause::Missing: return "no such file";
        case Cause::NotStore: return "not a PELUMO data file";
        case Cause::Damaged: return "the file is damaged (`" + std::string(kProgram) + " check` shows where)";
        case Cause::Io: return "an I/O error";
    }
    return {};
}

enum class Doing { Reading, Writing };

[[noreturn]] void fail_status(collection::Status s, const std::string& path, Doing doing) {
    using collection::Cause;
    using collection::Status;
    const std::string cause = cause_text(s.cause());
    const std::string because = cause.empty() ? "" : ": " + cause;
    switch (s.kind()) {
        case Status::Busy: fail(kRefused, "another program is changing " + path + "; try again");
        case Status::Changed: fail(kRefused, "the collection changed meanwhile; nothing was written, try again");
        case Status::CannotOpen: fail(kUsage, "cannot open " + path + " as a PELUMO data file" + because);
        case Status::Ok:
        case Status::Failed: break;
    }
    const bool damaged = s.cause() == Cause::Damaged || s.cause() == Cause::None;
    if (doing == Doing::Reading) {
        // A damaged file is a problem found; a read that fails otherwise is
        // an I/O error.
        if (damaged)
            fail(kRefused, path + " is damaged: a chain ends where it should not (`" + std::string(kProgram) +
                               " check` shows where)");
        fail(kUsage, "reading " + path + " failed" + because);
    }
    if (damaged)
        fail(kUsage, "writing " + path + " failed, or the file is damaged (`" + std::string(kProgram) + " check` tells)");
    fail(kUsage, "writing " + path + " failed" + because);
}

Snapshot read_all(const Options& o, bool words, const std::function<int32_t(const Snapshot&)>& only = {}) {
    Snapshot s;
    const collection::Status read = read_snapshot(o.file, words, &s, only);
    if (read != collection::Status::Ok) fail_status(read, o.file, Doing::Reading);
    return s;
}

// The whole collection, to be read one category at a time.
CollectionStream open_stream(const Options& o) {
    CollectionStream stream;
    const collection::Status opened = stream.open(o.file);
    if (opened != collection::Status::Ok) fail_status(opened, o.file, Doing::Reading);
    return stream;
}

// The category that `named` names: "#id" or its name.
const CategoryWithWords& find_category(const Snapshot& s, const std::string& named) {
    if (named.size() > 1 && named[0] == '#' && named.find_first_not_of("0123456789", 1) == std::string::npos &&
        named.size() <= 11) {
        const long long id = std::stoll(named.substr(1));
        for (const CategoryWithWords& c : s.categories)
            if (c.record.id == id) return c;
    }
    const FieldResult wanted = to_field(named, Kind::Name);
    if (!wanted.problem.empty()) fail(kRefused, "no category " + named + ": " + wanted.problem);
    const CategoryWithWords* found = nullptr;
    int matches = 0;
    for (const CategoryWithWords& c : s.categories) {
        if (field_of(c.record.name, kNameSize) == wanted.bytes) {
            if (!found) found = &c;
            ++matches;
        }
    }
    if (!found) fail(kRefused, "no category " + named + " (`" + std::string(kProgram) + " list` shows them)");
    if (matches > 1)
        fail(kRefused, std::to_string(matches) + " categories are named " + named + "; name one as #id (`" +
                           kProgram + " list` shows the ids)");
    return *found;
}

// The word of `category` with `title` (and, when given, `body`): the first
// of its kind.
const WordEntry& find_word(const CategoryWithWords& c, const std::string& title_bytes, const std::string* body_bytes,
                           const std::string& title_shown) {
    for (const WordEntry& w : c.words) {
        if (field_of(w.record.title, kNameSize) != title_bytes) continue;
        if (body_bytes && field_of(w.record.body, kBodySize) != *body_bytes) continue;
        return w;
    }
    fail(kRefused, "no word " + title_shown + " in category " + shown(field_of(c.record.name, kNameSize), Kind::Name));
}

std::string stored_or_fail(const std::vector<Piece>& pieces, Kind kind) {
    const FieldResult r = to_field(pieces, kind);
    if (!r.problem.empty()) fail(kRefused, r.problem);
    return r.bytes;
}

// The word that a line of `list --all` names: category, title and body,
// escaped.
const WordEntry& word_from_line(const Snapshot& s, std::string line) {
    // The line break of the line, LF or CR LF, as import takes it.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> f;
    std::stringstream in(line);
    for (std::string part; std::getline(in, part, '\t');) f.push_back(part);
    if (f.size() != 3) fail(kUsage, "expected a line of `list --all` (category, title and body, tab-separated)");
    std::vector<Piece> pieces[3];
    std::string why;
    for (int i = 0; i < 3; ++i)
        if (!unescape(f[static_cast<size_t>(i)], &pieces[i], &why)) fail(kUsage, "the line: " + why);
    const std::string name = stored_or_fail(pieces[0], Kind::Name);
    const std::string title = stored_or_fail(pieces[1], Kind::Title);
    const std::string body = stored_or_fail(pieces[2], Kind::Body);
    for (const CategoryWithWords& c : s.categories) {
        if (field_of(c.record.name, kNameSize) != name) continue;
        for (const WordEntry& w : c.words)
            if (field_of(w.record.title, kNameSize) == title && field_of(w.record.body, kBodySize) == body) return w;
    }
    fail(kRefused, "no such word: " + f[0] + " / " + f[1]);
}

int list(const Options& o) {
    if (o.all) {
        // Printed as it is read, a category at a time; damage has been found
        // at open, before the first line.
        CollectionStream stream = open_stream(o);
        for (const collection::ListedCategory& c : stream.categories()) {
            const std::string name = shown(field_of(c.record.name, kNameSize), Kind::Name);
            const collection::Status read = stream.each_word(c, [&](const WordEntry& w) {
                std::cout << name << '\t' << shown(field_of(w.record.title, kNameSize), Kind::Title) << '\t'
                          << shown(field_of(w.record.body, kBodySize), Kind::Body) << '\n';
            });
            if (read != collection::Status::Ok) fail_status(read, o.file, Doing::Reading);
        }
        return kDone;
    }
    if (o.category.empty()) {
        const Snapshot s = read_all(o, false);
        for (const CategoryWithWords& c : s.categories)
            std::cout << c.record.id << '\t' << shown(field_of(c.record.name, kNameSize), Kind::Name) << '\n';
        return kDone;
    }
    // The category is found in the same state of the file as its words are
    // read from, and only its words are read.
    const Snapshot s = read_all(o, true, [&](const Snapshot& names) { return find_category(names, o.category).position; });
    for (const WordEntry& w : find_category(s, o.category).words)
        std::cout << shown(field_of(w.record.title, kNameSize), Kind::Title) << '\t'
                  << shown(field_of(w.record.body, kBodySize), Kind::Body) << '\n';
    return kDone;
}

const WordEntry& chosen_word(const Options& o, const Snapshot& s) {
    if (o.from_line) {
        std::string line;
        if (!std::getline(std::cin, line)) fail(kUsage, "no line on standard input");
        return word_from_line(s, line);
    }
    if (o.category.empty() || o.title.empty()) fail(kUsage, "name a CATEGORY and a TITLE, or give --line");
    const CategoryWithWords& c = find_category(s, o.category);
    const FieldResult title = to_field(o.title, Kind::Title);
    if (!title.problem.empty()) fail(kRefused, "no word " + o.title + ": " + title.problem);
    return find_word(c, title.bytes, nullptr, o.title);
}

// A word's body as the window's copy puts it on the clipboard: the stored
// text up to its end, in UTF-8, with each stored line break (CR LF) as the
// line feed that terminals, pipes and the desktop's programs expect.
std::string body_text(const WordRecord& record) {
    const std::string text = field_text(collection::copy_text(record));
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

// What chosen_word needs, read from one state of the file: a line of
// `list --all` may name any of the categories that share its name, so all
// words are read for it; CATEGORY TITLE needs that category's words only.
Snapshot read_for_chosen_word(const Options& o) {
    if (o.from_line) return read_all(o, true);
    if (o.category.empty() || o.title.empty()) fail(kUsage, "name a CATEGORY and a TITLE, or give --line");
    return read_all(o, true, [&](const Snapshot& names) { return find_category(names, o.category).position; });
}

int show(const Options& o) {
    const Snapshot s = read_for_chosen_word(o);
    std::cout << body_text(chosen_word(o, s).record) << '\n';
    return kDone;
}

bool desktop_set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

int copy(const Options& o) {
    const Snapshot s = read_for_chosen_word(o);
    const std::string text = body_text(chosen_word(o, s).record);
    if (text.empty()) fail(kRefused, "the word's body is empty; the clipboard was left as it was");
    if (!desktop_set("WAYLAND_DISPLAY") && !desktop_set("DISPLAY"))
        fail(kUsage, "no desktop to copy to: neither WAYLAND_DISPLAY nor DISPLAY is set");
    // The command ends at once, so the text goes straight to the keeper that
    // serves it after the window's copy, too, until something else is copied.
    if (!clipkeep::keep_clipboard_text(text))
        fail(kUsage, "nothing could take the clipboard (on X11 this needs xclip; on Wayland, a compositor with "
                     "the data-control protocol or xclip with Xwayland)");
    return kDone;
}

// ------------------------------------------------------------ changing

[[noreturn]] void fail_change(collection::Status s, const std::string& path) { fail_status(s, path, Doing::Writing); }

std::string checked(const std::string& text, Kind kind) {
    const FieldResult r = to_field(text, kind);
    if (!r.problem.empty()) fail(kRefused, r.problem + "; nothing was written");
    for (const std::string& n : r.notices) notice("note: " + n);
    return r.bytes;
}

int add_category(const Options& o) {
    const std::string name = checked(o.name, Kind::Name);
    int32_t id = 0;
    const collection::Status s = collection::add_category(o.file.c_str(), name, &id);
    if (s != collection::Status::Ok) fail_change(s, o.file);
    std::cout << id << '\n';
    return kDone;
}

// Standard input as one text, for a body given as "-" and for a line
// that names a word.
std::string standard_input(const char* what) {
    std::string text;
    // A person at a terminal is told how to end what they type.
    if (::isatty(0) == 1) notice(std::string("reading ") + what + " from the terminal; end it with Ctrl+D");
    switch (read_input_text(0, kMostInput, &text)) {
        case InputStatus::Ok: return text;
        case InputStatus::TooLong:
            fail(kRefused, std::string(what) + " on standard input is longer than " + std::to_string(kMostInput) +
                               " bytes; nothing was written");
        case InputStatus::Failed: fail(kUsage, "reading standard input failed; nothing was written");
    }
    fail(kUsage, "reading standard input failed");
}

// The body of add or edit: the argument, or for "-" standard input without
// the line break that ends its last line (the one that echo and editors
// put there). A body of "-" itself is given on standard input.
std::string body_argument(const std::string& argument) {
    if (argument != "-") return argument;
    std::string text = standard_input("the body");
    drop_final_line_break(&text);
    return text;
}

int add_word(const Options& o) {
    const std::string title = checked(o.title, Kind::Title);
    const std::string body = checked(body_argument(o.body), Kind::Body);
    const Snapshot s = read_all(o, false);
    const CategoryWithWords& c = find_category(s, o.category);
    WordRecord word{};
    set_field(word.title, kNameSize, title);
    set_field(word.body, kBodySize, body);
    const collection::Status st = collection::add_word(o.file.c_str(), {c.position, c.record.id}, word);
    if (st != collection::Status::Ok) fail_change(st, o.file);
    return kDone;
}

// ------------------------------------------------------------ editing

using Category = decltype(Snapshot::categories)::value_type;

// A word of a snapshot, as delete and edit name it to the collection's
// procedures: its category's id, its position in the group and its node,
// which they check under the lock before they act.
struct ChosenWord {
    const Category* category = nullptr;
    int32_t position = 0;
    collection::FileId file{};

    const WordEntry& word() const { return category->words[static_cast<size_t>(position)]; }
    collection::WordAt at() const { return {category->record.id, position, word().node, file}; }
};

ChosenWord located(const Snapshot& s, const WordEntry& w) {
    for (const Category& c : s.categories)
        for (size_t i = 0; i < c.words.size(); ++i)
            if (&c.words[i] == &w) return {&c, static_cast<int32_t>(i), s.file};
    fail(kUsage, "the word was not found where it was read");
}

// The one line of `list --all` that names the word to change. More than
// one is refused, so that a command fed several lines (a multi-selection)
// never seems to have acted on them all.
std::string one_line_of_input() {
    std::string text = standard_input("the line");
    drop_final_line_break(&text);
    if (text.empty()) fail(kUsage, "no line on standard input");
    if (text.find('\n') != std::string::npos)
        fail(kUsage, "give one line of `list --all` on standard input, not several; nothing was changed");
    return text;
}

// The word that delete or edit acts on. CATEGORY TITLE must name one word:
// when several words of the category share the title, nothing is changed
// and the line of `list --all` (which tells them apart by their bodies) is
// asked for. A line names the first word that it matches: words alike in
// category name, title and body are alike in every way the commands show.
ChosenWord word_to_change(const Options& o, const Snapshot& s, const char* command) {
    if (o.from_line) return located(s, word_from_line(s, one_line_of_input()));
    const Category& c = find_category(s, o.category);
    const FieldResult title = to_field(o.title, Kind::Title);
    if (!title.problem.empty()) fail(kRefused, "no word " + o.title + ": " + title.problem);
    std::vector<int32_t> matches;
    for (size_t i = 0; i < c.words.size(); ++i)
        if (field_of(c.words[i].record.title, kNameSize) == title.bytes) matches.push_back(static_cast<int32_t>(i));
    if (matches.empty())
        fail(kRefused, "no word " + o.title + " in category " + shown(field_of(c.record.name, kNameSize), Kind::Name));
    if (matches.size() > 1)
        fail(kRefused, std::to_string(matches.size()) + " words of category " +
                           shown(field_of(c.record.name, kNameSize), Kind::Name) + " are titled " + o.title +
                           "; nothing was changed. Name the one to " + command + " by its line of `" + kProgram +
                           " list --all` on standard input, with --line");
    return {&c, matches.front(), s.file};
}

// What word_to_change reads, from one state of the file.
Snapshot read_for_change(const Options& o) {
    if (o.from_line && (o.category_given || o.title_given))
        fail(kUsage, "name the word by CATEGORY TITLE or by --line, not both");
    if (!o.from_line && !(o.category_given && o.title_given))
        fail(kUsage, "name a CATEGORY and a TITLE, or give --line");
    // An empty TITLE is a title too (the window stores empty ones).
    if (o.from_line) return read_all(o, true);
    return read_all(o, true, [&](const Snapshot& names) { return find_category(names, o.category).position; });
}

int delete_word(const Options& o) {
    const Snapshot s = read_for_change(o);
    const ChosenWord chosen = word_to_change(o, s, "delete");
    const collection::Status st = collection::delete_word(o.file.c_str(), chosen.at());
    if (st != collection::Status::Ok) fail_change(st, o.file);
    return kDone;
}

// Puts the edited word in the place of the old one, by the store's
// replacement: the word keeps its position. A field not given keeps its
// stored bytes as they are.
int edit_word(const Options& o) {
    if (!o.new_title_given && !o.new_body_given) fail(kUsage, "nothing to change: give --title, --body or both");
    if (o.from_line && o.new_body_given && o.new_body == "-")
        fail(kUsage, "--line and --body - both read standard input; give the body as an argument");
    // Texts are checked before anything is read: a refused one changes
    // nothing.
    std::string title, body;
    if (o.new_title_given) title = checked(o.new_title, Kind::Title);
    if (o.new_body_given) body = checked(body_argument(o.new_body), Kind::Body);
    const Snapshot s = read_for_change(o);
    const ChosenWord chosen = word_to_change(o, s, "edit");
    WordRecord word = chosen.word().record;
    if (o.new_title_given) set_field(word.title, kNameSize, title);
    if (o.new_body_given) set_field(word.body, kBodySize, body);
    const collection::Status st = collection::replace_word(o.file.c_str(), chosen.at(), word);
    if (st != collection::Status::Ok) fail_change(st, o.file);
    return kDone;
}

int rename_category(const Options& o) {
    const std::string name = checked(o.name, Kind::Name);
    const Snapshot s = read_all(o, false);
    const Category& c = find_category(s, o.category);
    for (const Category& other : s.categories)
        if (&other != &c && field_of(other.record.name, kNameSize) == name) {
            notice("note: category #" + std::to_string(other.record.id) + " has that name too; name them as #id");
            break;
        }
    const collection::Status st = collection::rename_category(o.file.c_str(), {c.position, c.record.id, s.file}, name);
    if (st != collection::Status::Ok) fail_change(st, o.file);
    return kDone;
}

int delete_category(const Options& o) {
    const Snapshot s = read_all(o, false);
    const Category& c = find_category(s, o.category);
    const collection::Status st = collection::delete_category(o.file.c_str(), {c.position, c.record.id, s.file});
    if (st != collection::Status::Ok) fail_change(st, o.file);
    return kDone;
}

// ------------------------------------------------------------ files

int export_file(const Options& o) {
    const Format format = o.format == "tsv" ? Format::Tsv : Format::Json;
    CollectionStream stream = open_stream(o);
    if (o.output.empty() || o.output == "-") {
        // Written as it is read: memory stays the same at any size.
        const collection::Status read = write_export(stream, format, std::cout);
        if (read != collection::Status::Ok) fail_status(read, o.file, Doing::Reading);
        return kDone;
    }
    // A file is written whole, through a temporary file and a rename, so
    // the text is made first.
    std::ostringstream text;
    const collection::Status read = write_export(stream, format, text);
    if (read != collection::Status::Ok) fail_status(read, o.file, Doing::Reading);
    switch (collection::write_output(o.output.c_str(), o.file.c_str(), text.str())) {
        case collection::OutputResult::Ok: return kDone;
        case collection::OutputResult::DataFile:
            fail(kUsage, o.output + " is the data file itself; nothing was written");
        case collection::OutputResult::NotRegular:
            fail(kUsage, o.output + " is not a regular file (or a link to one); nothing was written");
        case collection::OutputResult::Failed:
            fail(kUsage, "writing " + o.output + " failed: " + cause_text(collection::cause_of_errno(errno)) + "; it is as it was");
    }
    return kDone;
}

// The bytes of an import file, "-" being standard input. Only a regular
// file is opened (a FIFO or device could keep the command waiting or
// reading forever), and no more is read than an import can be.
std::string read_input(const std::string& path) {
    const bool standard = path == "-";
    const int fd = standard ? 0 : collection::open_for_reading(path.c_str());
    if (fd < 0) fail(kUsage, "cannot read " + path + ": " + cause_text(collection::cause_of_errno(errno)));
    std::string bytes;
    long line = 0;
    const ImportInput got = read_import_text(fd, &bytes, &line);
    const int error = errno;
    if (!standard) ::close(fd);
    switch (got) {
        case ImportInput::Ok: break;
        case ImportInput::LineTooLong:
            fail(kRefused, path + ":" + std::to_string(line) + ": the line is longer than " +
                               std::to_string(kMostImportLine) + " bytes, more than any category or word can take; "
                               "import refused, nothing was written");
        case ImportInput::TooLarge:
            fail(kRefused, path + " is larger than " + std::to_string(kMostImport / (1024 * 1024)) +
                               " MiB, more than an import can be; import refused, nothing was written");
        case ImportInput::Failed: fail(kUsage, "reading " + path + " failed: " + cause_text(collection::cause_of_errno(error)));
    }
    return bytes;
}

int import_file(const Options& o) {
    const ImportSet set = read_import(read_input(o.import_file));
    for (const ImportProblem& n : set.notices)
        std::cerr << o.import_file << ':' << n.line << ": note: " << n.what << '\n';
    if (!set.problems.empty()) {
        for (const ImportProblem& p : set.problems) std::cerr << o.import_file << ':' << p.line << ": " << p.what << '\n';
        fail(kRefused, "import refused: " + std::to_string(set.problems.size()) +
                           (set.problems.size() == 1 ? " problem" : " problems") + "; nothing was written");
    }
    std::vector<collection::NewCategory> categories;
    for (const ImportCategory& c : set.categories) categories.push_back({c.id, c.name, c.words});
    const std::string summary = std::to_string(categories.size()) + " categories and " +
                                std::to_string(set.word_count) + " words";
    // A missing file is written anew in one pass; an existing one (or one
    // that appeared meanwhile) has the categories added behind its own.
    switch (collection::write_collection(o.file.c_str(), categories)) {
        case collection::WriteResult::Ok: notice("wrote " + o.file + " with " + summary); return kDone;
        case collection::WriteResult::Exists: break;
        case collection::WriteResult::Invalid: fail(kRefused, "import refused: category ids must be 1 or more and unique");
        case collection::WriteResult::Failed: fail(kUsage, "writing " + o.file + " failed; nothing was written");
    }
    int32_t first = 0;
    const collection::Status s = collection::add_categories(o.file.c_str(), categories, &first);
    if (s != collection::Status::Ok) fail_change(s, o.file);
    notice("added " + summary + " to " + o.file + (categories.empty() ? "" : " (new ids from " + std::to_string(first) + ")"));
    return kDone;
}

int check(const Options& o) {
    std::vector<uint8_t> bytes;
    switch (collection::read_file_whole(o.file.c_str(), &bytes)) {
        case collection::Status::Ok: break;
        case collection::Status::Busy: fail_change(collection::Status::Busy, o.file);
        default: fail(kUsage, "cannot read " + o.file);
    }
    const verify::CheckResult r = verify::check_store(bytes, verify::CheckMode::strict);
    for (const verify::Finding& f : r.errors)
        std::cout << "offset " << f.offset << ": " << f.what
                  << (f.back_link ? " (a back link out of step: no record is lost, compact repairs it)" : "") << '\n';
    size_t groups = r.groups.size();
    std::cout << o.file << ": " << r.file_bytes << " bytes, " << groups << (groups == 1 ? " group, " : " groups, ")
              << r.record_count << (r.record_count == 1 ? " record" : " records") << "; reachable " << r.reachable_bytes
              << " bytes, dead " << r.dead_bytes() << " bytes\n";
    for (const std::string& t : collection::leftover_temporaries(o.file.c_str()))
        std::cout << t << ": left by an interrupted compaction (the next `" << kProgram << " compact` removes it)\n";
    if (r.ok()) {
        std::cout << "sound\n";
        return kDone;
    }
    std::cout << "damaged: " << r.errors.size() << (r.errors.size() == 1 ? " problem" : " problems");
    if (r.forward_chains_sound()) std::cout << ", every record still reachable";
    std::cout << '\n';
    return kRefused;
}

int compact(const Options& o) {
    collection::CompactReport report;
    const collection::CompactResult r = collection::compact(o.file.c_str(), o.salvage, &report);
    switch (r) {
        case collection::CompactResult::Ok: break;
        case collection::CompactResult::CannotOpen:
            fail_status({collection::Status::CannotOpen, report.cause}, o.file, Doing::Writing);
        case collection::CompactResult::Busy:
            fail_status({collection::Status::Busy, collection::Cause::LockHeld}, o.file, Doing::Writing);
        case collection::CompactResult::Damaged:
            for (const std::string& p : report.problems) notice(p);
            fail(kRefused, o.file + " is damaged; compact refused, nothing was changed (`" + std::string(kProgram) +
                               " compact --salvage` keeps what can be reached)");
        case collection::CompactResult::Failed:
            fail(kUsage, "compacting " + o.file + " failed" +
                             (report.cause == collection::Cause::None ? "" : ": " + cause_text(report.cause)) +
                             "; the original is in place, unchanged");
        case collection::CompactResult::NothingKept:
            for (const std::string& l : report.lost) notice("not kept: " + l);
            fail(kRefused, o.file + ": salvage found no intact record; nothing was changed");
        case collection::CompactResult::ReadOnly:
            fail(kRefused, o.file + " is read-only; compact refused, nothing was changed");
        case collection::CompactResult::HardLinked:
            fail(kRefused, o.file + " has other names (hard links), which would keep the old file; compact refused, "
                               "nothing was changed");
    }
    for (const std::string& l : report.removed) notice("removed " + l + ", left by an interrupted compaction");
    for (const std::string& l : report.repaired) notice("repaired: " + l);
    for (const std::string& l : report.lost) notice("lost: " + l);
    notice(o.file + ": " + std::to_string(report.bytes_before) + " bytes before, " + std::to_string(report.bytes_after) +
           " after, " + std::to_string(report.records) + " records kept; the original is kept as " + report.backup);
    return kDone;
}

}  // namespace

int run(int argc, char** argv) {
    Options o;
    CLI::App app{"PELUMO's collection of short texts from the command line.\n"
                 "Exit status: 0 done, 1 refused or a problem found, 2 a usage or I/O error.",
                 kProgram};
    app.set_version_flag("--version", std::string(kProgram) + " " + PELUMO_VERSION_STRING);
    app.option_defaults()->always_capture_default();
    app.add_option("--file", o.file, "The data file")->capture_default_str();
    app.require_subcommand(1);
    app.fallthrough();

    CLI::App* list_cmd = app.add_subcommand("list", "Categories (id, name); a category's words (title, body); or, with "
                                                    "--all, every word (category, title, body)");
    list_cmd->add_option("CATEGORY", o.category, "A category: its name, or #id");
    list_cmd->add_flag("--all", o.all, "Every word of every category");

    CLI::App* show_cmd = app.add_subcommand("show", "Print a word's body");
    show_cmd->add_option("CATEGORY", o.category, "A category: its name, or #id");
    show_cmd->add_option("TITLE", o.title, "The word's title");
    show_cmd->add_flag("--line", o.from_line, "Take the word from a line of `list --all` on standard input");

    CLI::App* copy_cmd = app.add_subcommand("copy", "Put a word's body on the desktop clipboard, kept there after "
                                                    "the command ends until something else is copied");
    copy_cmd->add_option("CATEGORY", o.category, "A category: its name, or #id");
    copy_cmd->add_option("TITLE", o.title, "The word's title");
    copy_cmd->add_flag("--line", o.from_line, "Take the word from a line of `list --all` on standard input");

    CLI::App* add_cmd = app.add_subcommand("add", "Add a word at the end of a category");
    add_cmd->add_option("CATEGORY", o.category, "A category: its name, or #id")->required();
    add_cmd->add_option("TITLE", o.title, "At most 63 bytes in Shift_JIS")->required();
    add_cmd->add_option("BODY", o.body, "At most 127 bytes in Shift_JIS; - reads it from standard input")->required();

    CLI::App* add_category_cmd = app.add_subcommand("add-category", "Add a category at the end; prints its id");
    add_category_cmd->add_option("NAME", o.name, "At most 63 bytes in Shift_JIS")->required();

    CLI::App* delete_cmd = app.add_subcommand("delete", "Delete a word");
    CLI::Option* delete_category_arg = delete_cmd->add_option("CATEGORY", o.category, "A category: its name, or #id");
    CLI::Option* delete_title_arg = delete_cmd->add_option("TITLE", o.title, "The word's title; it must name one word");
    delete_cmd->add_flag("--line", o.from_line, "Take the word from a line of `list --all` on standard input");

    CLI::App* edit_cmd = app.add_subcommand("edit", "Change a word's title or body in place, keeping its position");
    CLI::Option* edit_category_arg = edit_cmd->add_option("CATEGORY", o.category, "A category: its name, or #id");
    CLI::Option* edit_title_arg = edit_cmd->add_option("TITLE", o.title, "The word's title; it must name one word");
    edit_cmd->add_flag("--line", o.from_line, "Take the word from a line of `list --all` on standard input");
    CLI::Option* new_title_opt = edit_cmd->add_option("--title", o.new_title, "The new title, at most 63 bytes in Shift_JIS");
    CLI::Option* new_body_opt =
        edit_cmd->add_option("--body", o.new_body, "The new body, at most 127 bytes in Shift_JIS; - reads it from standard input");

    CLI::App* rename_category_cmd = app.add_subcommand("rename-category", "Rename a category, keeping its id, place and words");
    rename_category_cmd->add_option("CATEGORY", o.category, "A category: its name, or #id")->required();
    rename_category_cmd->add_option("NEW", o.name, "The new name, at most 63 bytes in Shift_JIS")->required();

    CLI::App* delete_category_cmd = app.add_subcommand("delete-category", "Delete a category and all its words");
    delete_category_cmd->add_option("CATEGORY", o.category, "A category: its name, or #id")->required();

    CLI::App* export_cmd = app.add_subcommand("export", "Write every category and word, in order");
    export_cmd->add_option("--format", o.format, "json or tsv")->check(CLI::IsMember({"json", "tsv"}));
    export_cmd->add_option("-o,--output", o.output, "Write to FILE instead of standard output");

    CLI::App* import_cmd = app.add_subcommand("import", "Add the categories and words of an export file, each "
                                                        "category with a new id; a missing data file is written anew");
    import_cmd->add_option("FILE", o.import_file, "A file that export wrote (JSON or TSV); - for standard input")->required();

    CLI::App* check_cmd = app.add_subcommand("check", "Walk every chain and report each problem with its offset; "
                                                      "exit 0 when sound, 1 when damaged");

    CLI::App* compact_cmd = app.add_subcommand("compact", "Rewrite the file with only its reachable records; the "
                                                          "original is kept as FILE.bak");
    compact_cmd->add_flag("--salvage", o.salvage, "On a damaged file, keep what can be reached and report the rest");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kUsage;
    }
    const auto run_command = [&]() -> int {
        try {
            if (list_cmd->parsed()) return list(o);
            if (show_cmd->parsed()) return show(o);
            if (copy_cmd->parsed()) return copy(o);
            if (add_cmd->parsed()) return add_word(o);
            if (add_category_cmd->parsed()) return add_category(o);
            if (delete_cmd->parsed() || edit_cmd->parsed()) {
                CLI::Option* category_arg = delete_cmd->parsed() ? delete_category_arg : edit_category_arg;
                CLI::Option* title_arg = delete_cmd->parsed() ? delete_title_arg : edit_title_arg;
                o.category_given = category_arg->count() > 0;
                o.title_given = title_arg->count() > 0;
                o.new_title_given = new_title_opt->count() > 0;
                o.new_body_given = new_body_opt->count() > 0;
                return delete_cmd->parsed() ? delete_word(o) : edit_word(o);
            }
            if (rename_category_cmd->parsed()) return rename_category(o);
            if (delete_category_cmd->parsed()) return delete_category(o);
            if (export_cmd->parsed()) return export_file(o);
            if (import_cmd->parsed()) return import_file(o);
            if (check_cmd->parsed()) return check(o);
            if (compact_cmd->parsed()) return compact(o);
        } catch (const Exit& e) {
            return e.status;
        } catch (const std::exception& e) {
            std::cerr << kProgram << ": " << e.what() << '\n';
            return kUsage;
        }
        return kUsage;
    };
    const int status = run_command();
    // What a command printed must have arrived: a full disk or a closed
    // descriptor behind standard output is a failure, not a success.
    std::cout.flush();
    if (!std::cout) {
        std::cerr << kProgram << ": writing to standard output failed: " << cause_text(collection::cause_of_errno(errno)) << '\n';
        return kUsage;
    }
    return status;
}

}  // namespace cli
