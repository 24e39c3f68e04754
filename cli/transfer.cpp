/*
 * Writes the collection as JSON or TSV and reads either form back into an ImportSet. An export
 * goes from the CollectionStream to the output one category at a time, so a read that fails midway
 * leaves the output incomplete and returns its status. An import picks its reader by the first
 * character that is not blank; both readers pass fields and ids to a Builder, which checks them
 * and collects problems by line. Records that passed stay in the set beside the problems, so a
 * caller must look at the problems before using the categories.
 */
#include "cli/transfer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <map>
#include <ostream>
#include <set>

#include <nlohmann/json.hpp>

#include "cli/escape.h"
#include "cli/fields.h"

namespace cli {
namespace {

using ojson = nlohmann::ordered_json;

// Held in 64 bits so that an id from a file is compared at full width before it is narrowed to
// int32_t.
constexpr int64_t kLargestId = INT32_MAX - 1;

std::string to_hex(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        out += kHex[u >> 4];
        out += kHex[u & 15];
    }
    return out;
}

// Takes digits of either case, two to a byte: "835c" gives 0x83 0x5C. An odd length or another
// character returns false, and `out` may then hold the bytes before the bad pair. An empty string
// is valid and gives no bytes.
bool from_hex(std::string_view hex, std::string* out) {
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (hex.size() % 2 != 0) return false;
    out->clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = value(hex[i]), lo = value(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out->push_back(static_cast<char>(hi * 16 + lo));
    }
    return true;
}

// The leading :: is needed: inside this namespace the plain name finds cli::field_text, which
// decodes a view and takes no size.
std::string_view text_of(const char* field, int32_t size) { return ::field_text(field, size); }

// The text is written in each case, for readers of the JSON. When it cannot carry the stored bytes
// back, the same bytes are added in hex under the key with "_bytes", and json_field prefers that
// entry on import.
void put_field(ojson& object, const char* key, std::string_view stored, Kind kind) {
    object[key] = cli::field_text(stored);
    if (!is_plain(from_field(stored, kind))) object[std::string(key) + "_bytes"] = to_hex(stored);
}

// An indent of -1 keeps the object on one line. The replace handler puts U+FFFD in place of
// invalid UTF-8, where the default handler would throw in the middle of an export.
std::string dump(const ojson& j) { return j.dump(-1, ' ', false, ojson::error_handler_t::replace); }

// The outer document is written by hand and only single objects go through the JSON library, so
// the collection is never held as one tree. Separators go before an item, because whether another
// follows is not known while streaming. On a failed read the brackets stay open, and the output is
// then not valid JSON.
collection::Status write_json(CollectionStream& s, std::ostream& out) {
    out << "{\"format\": \"" << kFormatName << "\", \"version\": " << kFormatVersion << ",\n \"categories\": [";
    bool first = true;
    for (const collection::ListedCategory& c : s.categories()) {
        ojson head = ojson::object();
        head["id"] = c.record.id;
        put_field(head, "name", text_of(c.record.name, kNameSize), Kind::Name);
        std::string h = dump(head);
        // For example {"id":3,"name":"x"} loses its brace and continues as {"id":3,"name":"x",
        // "words": [ until "]}" closes both.
        h.pop_back();  // the closing brace: the words follow
        out << (first ? "\n  " : ",\n  ") << h << ", \"words\": [";
        first = false;
        bool first_word = true;
        const collection::Status read = s.each_word(c, [&](const WordEntry& entry) {
            const WordRecord& w = entry.record;
            ojson word = ojson::object();
            put_field(word, "title", text_of(w.title, kNameSize), Kind::Title);
            put_field(word, "body", text_of(w.body, kBodySize), Kind::Body);
            out << (first_word ? "\n    " : ",\n    ") << dump(word);
            first_word = false;
        });
        if (read != collection::Status::Ok) return read;
        out << "]}";
    }
    out << "\n ]}\n";
    return collection::Status::Ok;
}

// Each word's line repeats the id and name of its category, and read_tsv joins neighbouring lines
// with the same id again. Escaping leaves no tab or line break inside a field, which is what lets
// the reader split on them.
collection::Status write_tsv(CollectionStream& s, std::ostream& out) {
    out << '#' << kFormatName << '\t' << kFormatVersion << '\n';
    for (const collection::ListedCategory& c : s.categories()) {
        const std::string head =
            std::to_string(c.record.id) + '\t' + escape(from_field(text_of(c.record.name, kNameSize), Kind::Name));
        bool any = false;
        const collection::Status read = s.each_word(c, [&](const WordEntry& w) {
            out << head << '\t' << escape(from_field(text_of(w.record.title, kNameSize), Kind::Title)) << '\t'
                << escape(from_field(text_of(w.record.body, kBodySize), Kind::Body)) << '\n';
            any = true;
        });
        if (read != collection::Status::Ok) return read;
        // Without this line a category that has no words would be missing from the export; its two
        // fields tell it apart from a word's four.
        if (!any) out << head << '\n';
    }
    return collection::Status::Ok;
}

// Collects records and problems, checking each field by the text rules.
class Builder {
public:
    // Keeps a reference and writes into the caller's set directly, so the set must outlive the
    // Builder.
    explicit Builder(ImportSet& set) : set_(set) {}

    void problem(int line, const std::string& what) { set_.problems.push_back({line, what}); }

    // Converts a field, or records why not; true when it can be stored.
    bool field(int line, const FieldResult& r, std::string* bytes) {
        for (const std::string& n : r.notices) set_.notices.push_back({line, n});
        if (!r.problem.empty()) {
            problem(line, r.problem);
            return false;
        }
        *bytes = r.bytes;
        return true;
    }

    // A category begins (or, in TSV, continues when the id is the one
    // before). Returns the category or null after a problem.
    ImportCategory* category(int line, int64_t id, const std::string& name, bool continuing_allowed) {
        // Only the last category can be continued. With ids 1, 1, 2, 1 on four TSV lines, the
        // second joins the first, and the fourth is refused below as used again, because category
        // 2 has come between.
        if (continuing_allowed && !set_.categories.empty() && set_.categories.back().id == id) {
            if (set_.categories.back().name != name) {
                problem(line, "category " + std::to_string(id) + " has another name than on line " +
                                  std::to_string(set_.categories.back().line));
                return nullptr;
            }
            return &set_.categories.back();
        }
        // The largest id leaves room for one more: a category with INT32_MAX
        // would leave no id for any category added after it.
        if (id < 1 || id > kLargestId) {
            problem(line, "category id " + std::to_string(id) + " is not between 1 and " + std::to_string(kLargestId));
            return nullptr;
        }
        if (const auto seen = first_line_.find(id); seen != first_line_.end()) {
            problem(line, "category id " + std::to_string(id) + " is used again (first on line " +
                              std::to_string(seen->second) + ")");
            return nullptr;
        }
        // Noted only once the id has passed the checks, so a category whose id is out of range
        // does not count as the first use.
        first_line_[id] = line;
        set_.categories.push_back({static_cast<int32_t>(id), name, line, {}});
        // Points into the vector: the next category added may move the elements, so the pointer
        // serves only until then.
        return &set_.categories.back();
    }

    // Both strings must come from field(), which holds them to limit_of: at most one byte less
    // than the array. The copies therefore stay inside the record, and because the record starts
    // zeroed, the byte after each text is its ending zero.
    void word(ImportCategory* c, const std::string& title, const std::string& body) {
        WordRecord w{};
        std::memcpy(w.title, title.data(), title.size());
        std::memcpy(w.body, body.data(), body.size());
        c->words.push_back(w);
        ++set_.word_count;
    }

private:
    ImportSet& set_;
    std::map<int64_t, int> first_line_;
};

// ---------------------------------------------------------------- TSV

std::vector<std::string_view> split_tabs(std::string_view line) {
    // Empty fields are kept: "1<TAB><TAB>x" gives three, the middle one empty, and an empty line
    // gives one. The views point into `line`, so they are valid only as long as its bytes.
    std::vector<std::string_view> out;
    size_t from = 0;
    for (;;) {
        const size_t tab = line.find('\t', from);
        out.push_back(line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
        if (tab == std::string_view::npos) return out;
        from = tab + 1;
    }
}

// A bad header ends the reading, since the lines below could not be understood. After that a bad
// line is reported and skipped, so that one run can show the problems of many lines. Nothing is
// undone: what earlier lines added stays in the set.
void read_tsv(const std::string& bytes, ImportSet& set) {
    Builder b(set);
    std::string_view rest = bytes;
    int line = 0;
    bool header = false;
    while (!rest.empty()) {
        ++line;
        const size_t nl = rest.find('\n');
        // On a last line without a newline, nl is npos and substr takes all that is left.
        std::string_view text = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        // Allows for files saved with CR LF. No content is lost from an export, where a carriage
        // return in a field is written as an escape.
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        if (!header) {
            const auto f = split_tabs(text);
            if (f.size() != 2 || f[0] != std::string("#") + kFormatName) {
                b.problem(line, std::string("not a PELUMO export: the first line must be \"#") + kFormatName +
                                    "<TAB>" + std::to_string(kFormatVersion) + "\"");
                return;
            }
            if (f[1] != std::to_string(kFormatVersion)) {
                b.problem(line, "format version " + std::string(f[1]) + " is not known (this program reads version " +
                                    std::to_string(kFormatVersion) + ")");
                return;
            }
            header = true;
            continue;
        }
        // Blank lines are skipped after the header but still counted, so reported lines match an
        // editor's. One before the header fails the header check.
        if (text.empty()) continue;
        const auto f = split_tabs(text);
        if (f.size() != 2 && f.size() != 4) {
            b.problem(line, std::to_string(f.size()) + " fields; a line holds id, name, title and body (or id and name " +
                                "for a category without words)");
            continue;
        }
        int64_t id = 0;
        // At most 11 digits, so stoll cannot overflow: 99999999999 fits in 64 bits and is then
        // refused by category() as out of range. A sign or a space makes the field not a number.
        bool numeric = !f[0].empty() && f[0].size() <= 11;
        for (char c : f[0]) numeric = numeric && c >= '0' && c <= '9';
        if (numeric) id = std::stoll(std::string(f[0]));
        if (!numeric) {
            b.problem(line, "the category id \"" + std::string(f[0]) + "\" is not a number");
            continue;
        }
        std::vector<Piece> pieces[3];
        std::string why;
        bool ok = true;
        // pieces[k - 1] belongs to field k, as field 0 is the id. The loop ends at the first
        // malformed escape, so a line reports one such problem.
        for (size_t k = 1; k < f.size() && ok; ++k) {
            if (!unescape(f[k], &pieces[k - 1], &why)) {
                b.problem(line, "field " + std::to_string(k + 1) + ": " + why);
                ok = false;
            }
        }
        if (!ok) continue;
        std::string name, title, body;
        // The name is converted before category() sees it, because the comparison with the
        // category's earlier line is made on stored bytes.
        if (!b.field(line, to_field(pieces[0], Kind::Name), &name)) continue;
        ImportCategory* c = b.category(line, id, name, true);
        if (f.size() == 2) {
            // A line with two fields says that the category is empty, which contradicts words
            // already read for it. A null `c` has had its problem reported by category().
            if (c && !c->words.empty()) b.problem(line, "a line without a word for a category that has words");
            continue;
        }
        // Title and body are both converted before either result is tested, so that a line with
        // two bad fields reports both.
        const bool t = b.field(line, to_field(pieces[1], Kind::Title), &title);
        const bool d = b.field(line, to_field(pieces[2], Kind::Body), &body);
        if (c && t && d) b.word(c, title, body);
    }
    if (!header) b.problem(1, "the file is empty");
}

// ---------------------------------------------------------------- JSON

// Reads characters for the JSON parser and counts the lines it has passed,
// so that a record can be named by the line it starts on.
class LineCounter {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    // The count lives outside the iterator because the parser takes its iterators by value: the
    // copies share one counter, and read_json and the builder see it too. Walking the text a
    // second time would count its lines again.
    LineCounter(const char* p, int* line) : p_(p), line_(line) {}
    reference operator*() const { return *p_; }
    LineCounter& operator++() {
        // Counted when the newline is passed, so the counter gives the line of the character that
        // comes next.
        if (*p_ == '\n') ++*line_;
        ++p_;
        return *this;
    }
    LineCounter operator++(int) {
        LineCounter old = *this;
        ++*this;
        return old;
    }
    bool operator==(const LineCounter& o) const { return p_ == o.p_; }
    bool operator!=(const LineCounter& o) const { return p_ != o.p_; }

private:
    const char* p_;
    int* line_;
};

// Builds the document as the parser reads it, noting the line each object
// starts on. (The parser's own per-event callback looks through the whole
// enclosing list after every object, which makes a long list quadratic.)
// A key given twice in one object is refused with its line: the document
// would keep only one of the two values, silently.
class LinedDomBuilder : public nlohmann::detail::json_sax_dom_parser<ojson> {
public:
    // The pointers are read and written during the parse, so what they point to must live until it
    // ends. sax_parse is a template on the handler's type and calls the methods below directly;
    // they hide those of the base class, so the handler must be passed as this type, not as the
    // base.
    LinedDomBuilder(ojson& doc, const int* line, std::vector<int>* object_lines, Builder* problems)
        : json_sax_dom_parser(doc), line_(line), object_lines_(object_lines), problems_(problems) {}
    bool start_object(std::size_t elements) {
        // The parser has just read the opening brace, so the counter stands on its line. An outer
        // object is noted before the objects inside it, the order in which read_json takes the
        // lines again.
        object_lines_->push_back(*line_);
        keys_.emplace_back();
        return json_sax_dom_parser::start_object(elements);
    }
    bool end_object() {
        if (!keys_.empty()) keys_.pop_back();
        return json_sax_dom_parser::end_object();
    }
    bool key(string_t& value) {
        // insert reports false for a key already in this object. The innermost open object is at
        // the back, so the same key in a nested or neighbouring object is no duplicate. The parse
        // goes on after the problem is noted.
        if (!keys_.empty() && !keys_.back().insert(value).second)
            problems_->problem(*line_, "\"" + value + "\" is given twice in one object");
        return json_sax_dom_parser::key(value);
    }

private:
    const int* line_;
    std::vector<int>* object_lines_;
    Builder* problems_;
    std::vector<std::set<std::string>> keys_;  // the keys of each open object
};

// Keys other than these are refused (a misspelt key would otherwise be
// skipped in silence, and its value with it).
void check_keys(Builder& b, int line, const ojson& object, std::initializer_list<const char*> known) {
    for (const auto& item : object.items()) {
        bool ok = false;
        for (const char* k : known) ok = ok || item.key() == k;
        if (!ok) b.problem(line, "unknown key \"" + item.key() + "\"");
    }
}

// The column of byte `at` (counted from 1) of `bytes`.
size_t column_of(const std::string& bytes, size_t at) {
    // For the bytes "{", newline, two spaces and "x", with `at` = 5, the newline is at index 1 and
    // the column is 5 - 1 - 1 = 3. Without an earlier newline the position itself is the column.
    // The minimum keeps a position past the end within the text.
    const size_t end = std::min(at, bytes.size());
    const size_t newline = end == 0 ? std::string::npos : bytes.rfind('\n', end - 1);
    return newline == std::string::npos ? end : end - newline - 1;
}

// A text field of a JSON object: its "*_bytes" hex when present, else its
// text; `required` fields must be there.
bool json_field(Builder& b, int line, const ojson& object, const char* key, Kind kind, std::string* out) {
    // When the hex entry is present the text entry is not looked at, even if the two differ: the
    // text may hold U+FFFD where bytes could not be decoded. A malformed hex entry is a problem
    // and does not fall back to the text.
    const std::string hex_key = std::string(key) + "_bytes";
    if (const auto h = object.find(hex_key); h != object.end()) {
        std::string raw;
        if (!h->is_string() || !from_hex(h->get<std::string>(), &raw)) {
            b.problem(line, "\"" + hex_key + "\" is not a string of hex digits");
            return false;
        }
        // Passed as a raw piece, so it is not converted, yet the limit and the ban on zero bytes
        // still apply.
        return b.field(line, to_field(std::vector<Piece>{{true, raw}}, kind), out);
    }
    const auto t = object.find(key);
    if (t == object.end()) {
        b.problem(line, std::string("\"") + key + "\" is missing");
        return false;
    }
    if (!t->is_string()) {
        b.problem(line, std::string("\"") + key + "\" is not a string");
        return false;
    }
    return b.field(line, to_field(t->get_ref<const std::string&>(), kind), out);
}

// Works in two steps: the parser builds the whole document while noting where each object starts,
// then the walk below checks it and adds records. Keys given twice are found in the first step,
// the rest of the content rules in the second.
void read_json(const std::string& bytes, ImportSet& set) {
    Builder b(set);
    int line = 1;
    std::vector<int> object_lines;  // the line of each object, in document order
    ojson doc;
    try {
        LinedDomBuilder builder(doc, &line, &object_lines, &b);
        ojson::sax_parse(LineCounter(bytes.data(), &line), LineCounter(bytes.data() + bytes.size(), &line), &builder);
    } catch (const nlohmann::json::parse_error& e) {
        // In the program's own words, where the parser stopped.
        if (e.byte >= bytes.size() + 1)
            b.problem(line, "not valid JSON: the file ends before the document does");
        else
            b.problem(line, "not valid JSON at column " + std::to_string(column_of(bytes, e.byte)) +
                                " (a missing comma, quote or bracket, or a character that does not belong there)");
        // The document is incomplete after a syntax error, so none of it is walked and no record
        // is added.
        return;
    }
    size_t next_object = 0;
    // Each call uses up one entry, so the calls must follow the order in which the objects opened:
    // the document, a category, then its words. Once the entries run out, the last line read is
    // given instead.
    auto line_of_next = [&] { return next_object < object_lines.size() ? object_lines[next_object++] : line; };
    const int top = line_of_next();
    // Problems with the document, its format or its version end the reading here; problems in a
    // category or word are collected and the walk goes on.
    if (!doc.is_object()) return b.problem(top, "the file does not hold a JSON object");
    check_keys(b, top, doc, {"format", "version", "categories"});
    const auto format = doc.find("format");
    if (format == doc.end() || *format != kFormatName)
        return b.problem(top, std::string("not a PELUMO export: \"format\" must be \"") + kFormatName + "\"");
    const auto version = doc.find("version");
    if (version == doc.end() || !version->is_number_integer())
        return b.problem(top, "\"version\" is missing or not a whole number");
    if (*version != kFormatVersion)
        return b.problem(top, "format version " + version->dump() + " is not known (this program reads version " +
                                  std::to_string(kFormatVersion) + ")");
    const auto categories = doc.find("categories");
    if (categories == doc.end() || !categories->is_array())
        return b.problem(top, "\"categories\" is missing or not a list");
    for (const ojson& c : *categories) {
        // Something that is not an object has no entry in object_lines. Taking one for it would
        // shift the lines of the records after it, so it is reported on the document's line.
        const int cline = c.is_object() ? line_of_next() : top;
        if (!c.is_object()) {
            b.problem(cline, "a category that is not an object");
            continue;
        }
        check_keys(b, cline, c, {"id", "name", "name_bytes", "words"});
        const auto id = c.find("id");
        std::string name;
        ImportCategory* category = nullptr;
        // Read before the id is checked, so that a category with a bad name and a bad id reports
        // both.
        const bool named = json_field(b, cline, c, "name", Kind::Name, &name);
        if (id == c.end() || !id->is_number_integer()) {
            b.problem(cline, "\"id\" is missing or not a whole number");
        } else if (named) {
            // With false, a repeated id is refused even directly after its first use: in JSON a
            // category's words stand together in one object.
            category = b.category(cline, id->get<int64_t>(), name, false);
        }
        const auto words = c.find("words");
        // A category without "words" is accepted as empty.
        if (words == c.end()) continue;
        if (!words->is_array()) {
            b.problem(cline, "\"words\" is not a list");
            continue;
        }
        for (const ojson& w : *words) {
            if (!w.is_object()) {
                b.problem(cline, "a word that is not an object");
                continue;
            }
            const int wline = line_of_next();
            check_keys(b, wline, w, {"title", "title_bytes", "body", "body_bytes"});
            std::string title, body;
            const bool t = json_field(b, wline, w, "title", Kind::Title, &title);
            const bool d = json_field(b, wline, w, "body", Kind::Body, &body);
            // Words of a refused category are still checked for their own problems, but there is
            // no category to add them to.
            if (category && t && d) b.word(category, title, body);
        }
    }
}

}  // namespace

collection::Status write_export(CollectionStream& collection, Format format, std::ostream& out) {
    return format == Format::Json ? write_json(collection, out) : write_tsv(collection, out);
}

ImportSet read_import(const std::string& with_mark) {
    ImportSet set;
    // A byte order mark that some editors put at the start of UTF-8 text is
    // no part of the content.
    const std::string bytes = with_mark.starts_with("\xEF\xBB\xBF") ? with_mark.substr(3) : with_mark;
    // Skips blanks only to choose the reader. Both get the text with its leading blank lines, so
    // that reported lines match the file. A file that does not begin with a brace goes to
    // read_tsv, whose header check refuses what is not an export.
    const size_t first = bytes.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        set.problems.push_back({1, "the file is empty"});
    } else if (bytes[first] == '{') {
        read_json(bytes, set);
    } else {
        read_tsv(bytes, set);
    }
    return set;
}

}  // namespace cli
