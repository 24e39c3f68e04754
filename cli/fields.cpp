/*
 * Turns stored field bytes into pieces of text and raw bytes, and turns pieces back into bytes
 * that fit the field. Both directions use the same cp932 rules: from_field accepts text only where
 * encoding it again gives the stored bytes, and to_field copies raw pieces through unconverted.
 * Pieces produced by from_field therefore lead back to the bytes they came from.
 */
#include "cli/fields.h"

#include "catalogue/catalogue.h"
#include "text/sjis.h"
#include "text/cp932.h"

namespace cli {
namespace {

cp932::Field field_of(Kind kind) { return kind == Kind::Body ? cp932::Field::Body : cp932::Field::Line; }

// Whether encoding `text` gives exactly `stored`, with nothing changed on the way.
bool comes_back(std::string_view text, std::string_view stored, Kind kind) {
    const cp932::Encoded e = cp932::encode(text, field_of(kind));
    return e.bytes == stored && e.refused.empty() && !e.spaced && !e.widened() && !e.cut;
}

}  // namespace

void add_piece(std::vector<Piece>& out, bool raw, std::string_view bytes) {
    if (!out.empty() && out.back().raw == raw)
        out.back().bytes += bytes;
    else
        out.push_back({raw, std::string(bytes)});
}

// One byte of each array is kept for the zero that ends the text.
size_t limit_of(Kind kind) { return static_cast<size_t>(kind == Kind::Body ? kBodySize - 1 : kNameSize - 1); }

const char* name_of(Kind kind) {
    switch (kind) {
        case Kind::Name: return "category name";
        case Kind::Title: return "title";
        case Kind::Body: return "body";
    }
    return "";
}

std::vector<Piece> from_field(std::string_view stored, Kind kind) {
    std::vector<Piece> out;
    if (stored.empty()) return out;
    const std::string text = cp932::decode(stored);
    // The usual case: the whole field survives the round trip and becomes one text piece, which is
    // what is_plain looks for.
    if (comes_back(text, stored, kind)) {
        out.push_back({false, text});
        return out;
    }
    // Character by character: a line break is the two bytes CR LF.
    for (size_t i = 0; i < stored.size();) {
        size_t width = sjis::char_width(stored, i);
        // CR LF is tested as one unit; taken singly, each half would be judged as a line break
        // stored in another way.
        if (stored[i] == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n') width = 2;
        const std::string_view one = stored.substr(i, width);
        const std::string decoded = cp932::decode(one);
        if (comes_back(decoded, one, kind))
            add_piece(out, false, decoded);
        else
            add_piece(out, true, one);
        i += width;
    }
    return out;
}

std::string field_text(std::string_view stored) { return cp932::decode(stored); }

bool is_plain(const std::vector<Piece>& pieces) { return pieces.empty() || (pieces.size() == 1 && !pieces[0].raw); }

FieldResult to_field(const std::vector<Piece>& pieces, Kind kind) {
    FieldResult r;
    std::vector<std::string> refused;
    bool spaced = false, yen = false, overline = false;
    for (const Piece& p : pieces) {
        if (p.raw) {
            // Raw bytes skip the UTF-8 check and the encoding, but still count towards the
            // zero-byte and length checks below.
            r.bytes += p.bytes;
            continue;
        }
        if (const size_t bad = cp932::invalid_utf8_at(p.bytes); bad != std::string_view::npos) {
            r.problem = std::string("the ") + name_of(kind) + " is not valid UTF-8 (byte " + std::to_string(bad + 1) +
                        " cannot start or continue a character)";
            return r;
        }
        const cp932::Encoded e = cp932::encode(p.bytes, field_of(kind));
        // Gathered over all text pieces before refusing, so that one message can name the
        // characters from the whole field.
        for (const std::string& c : e.refused) refused.push_back(c);
        spaced = spaced || e.spaced;
        yen = yen || e.widened_yen;
        overline = overline || e.widened_overline;
        r.bytes += e.bytes;
    }
    if (!refused.empty()) {
        r.problem = std::string("the ") + name_of(kind) + " holds characters that Shift_JIS (code page 932) cannot hold: " +
                    cp932::quote(refused);
        return r;
    }
    if (r.bytes.find('\0') != std::string::npos) {
        r.problem = std::string("the ") + name_of(kind) + " holds a zero byte, which would end it";
        return r;
    }
    const size_t limit = limit_of(kind);
    // The length is measured after encoding, because the limit is in stored bytes. With a body
    // limit of 127, 64 double-byte characters make 128 bytes and are refused; 63 of them, 126
    // bytes, are what fits, so the message adds the note about a cut character.
    if (r.bytes.size() > limit) {
        const size_t fits = sjis::fit(r.bytes, limit);
        r.problem = std::string("the ") + name_of(kind) + " is " + std::to_string(r.bytes.size()) +
                    " bytes in Shift_JIS; at most " + std::to_string(limit) + " fit";
        if (fits < limit) r.problem += " (a double-byte character would be cut at the limit)";
        return r;
    }
    // Reached only when the field is accepted, so a refused field carries a problem and no
    // notices.
    if (spaced) r.notices.push_back(std::string("line breaks and tabs in the ") + name_of(kind) + " became spaces");
    if (yen && overline) {
        r.notices.push_back("¥ and ‾ are stored as their full-width forms ￥ and ￣");
    } else if (yen) {
        r.notices.push_back("¥ is stored as its full-width form ￥");
    } else if (overline) {
        r.notices.push_back("‾ is stored as its full-width form ￣");
    }
    return r;
}

FieldResult to_field(std::string_view utf8, Kind kind) { return to_field(std::vector<Piece>{{false, std::string(utf8)}}, kind); }

}  // namespace cli
