#include "text/cp932.h"

#include <iconv.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace cp932 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// One iconv descriptor per direction and thread, opened on first use.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as it can; false on a bad or incomplete input
    // sequence, with `in` left at it.
    bool Step(char*& in, size_t& in_left, char*& out, size_t& out_left) {
        return iconv(cd_, &in, &in_left, &out, &out_left) != static_cast<size_t>(-1);
    }
    void Reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t cd_;
};

Converter& Encoder() {
    thread_local Converter encoder("CP932", "UTF-32LE");
    return encoder;
}

Converter& Decoder() {
    thread_local Converter decoder("UTF-8", "CP932");
    return decoder;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string Utf8(char32_t c) {
    std::string out;
    AppendUtf8(out, c);
    return out;
}

// The length of the well-formed UTF-8 sequence at utf8[i], with its code
// point in `out`; 0 when the bytes there are ill-formed (overlong,
// surrogate, beyond U+10FFFF, cut off).
size_t SequenceAt(std::string_view utf8, size_t i, char32_t* out) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    size_t length = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (b < 0x80) {
        *out = b;
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        c = b & 0x1F;
        least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        c = b & 0x0F;
        least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        c = b & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (i + length > utf8.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        const auto t = static_cast<unsigned char>(utf8[i + k]);
        if ((t & 0xC0) != 0x80) return 0;
        c = (c << 6) | (t & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    *out = c;
    return length;
}

// UTF-8 to code points; each byte of an ill-formed sequence becomes U+FFFD.
std::u32string CodePoints(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        char32_t c = 0;
        const size_t length = SequenceAt(utf8, i, &c);
        out.push_back(length > 0 ? c : kReplacement);
        i += length > 0 ? length : 1;
    }
    return out;
}

const icu::Normalizer2* Nfc() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    return U_SUCCESS(status) ? nfc : nullptr;
}

std::u32string Normalized(const std::u32string& text) {
    const icu::Normalizer2* nfc = Nfc();
    if (nfc == nullptr || text.empty()) return text;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(text.data()), static_cast<int32_t>(text.size()));
    const icu::UnicodeString result = nfc->normalize(source, status);
    if (U_FAILURE(status)) return text;
    std::u32string out(static_cast<size_t>(result.countChar32()), U'\0');
    status = U_ZERO_ERROR;
    const int32_t n = result.toUTF32(reinterpret_cast<UChar32*>(out.data()), static_cast<int32_t>(out.size()), status);
    if (U_FAILURE(status)) return text;
    out.resize(static_cast<size_t>(n));
    return out;
}

// Whether `text` is its own normal form.
bool IsNormalized(const icu::Normalizer2* nfc, const std::u32string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(text.data()), static_cast<int32_t>(text.size()));
    const bool normal = nfc->isNormalized(source, status);
    return U_SUCCESS(status) && normal;
}

bool IsLineBreak(char32_t c) { return c == '\n' || c == '\r' || c == 0x85 || c == 0x2028 || c == 0x2029; }

// A control character that is neither a line break nor the tab: stored, it
// would cut the field (a zero) or do nothing visible.
bool IsRefusedControl(char32_t c) {
    if (c == '\t' || IsLineBreak(c)) return false;
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The code page 932 bytes of one character, or "" when it has none, as the
// converter gives them.
std::string ConvertedBytes(char32_t c) {
    Converter& conv = Encoder();
    if (!conv.ok()) return {};
    conv.Reset();
    char32_t input = c;
    char output[8];
    char* in = reinterpret_cast<char*>(&input);
    size_t in_left = sizeof input;
    char* out = output;
    size_t out_left = sizeof output;
    // glibc drops the tag characters (U+E0000 to U+E007F) without a byte:
    // an empty result is a refusal too.
    if (!conv.Step(in, in_left, out, out_left) || in_left != 0) return {};
    return std::string(output, static_cast<size_t>(out - output));
}

// The code page 932 bytes of one character, or "" when it has none. A
// character of the Basic Multilingual Plane is converted once per thread
// and its bytes (at most two) kept: a field is encoded a character at a
// time, and a long export meets the same characters again and again.
std::string CharBytes(char32_t c) {
    if (c < 0x80) return std::string(1, static_cast<char>(c));
    if (c == kReplacement || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return {};
    if (c > 0xFFFF) return ConvertedBytes(c);
    struct Known {
        bool converted;
        uint8_t length;  // 0: the character has no bytes
        char bytes[2];
    };
    thread_local std::vector<Known> known(0x10000, Known{false, 0, {0, 0}});
    Known& k = known[c];
    if (!k.converted) {
        std::string bytes = ConvertedBytes(c);
        // Code page 932 has no character of more bytes; anything longer is
        // left to the converter each time.
        if (bytes.size() > sizeof k.bytes) return bytes;
        const auto length = static_cast<uint8_t>(bytes.size());
        bytes.resize(sizeof k.bytes, '\0');
        k = {true, length, {bytes[0], bytes[1]}};
    }
    return std::string(k.bytes, k.length);
}

bool Storable(const std::u32string& text) {
    for (char32_t c : text) {
        if (c == '\t' || IsLineBreak(c) || c == 0xA5 || c == 0x203E) continue;
        if (IsRefusedControl(c) || CharBytes(c).empty()) return false;
    }
    return true;
}

// NFC by stretches that start at a normalization boundary. A stretch whose
// normal form cannot be stored but whose own form can is kept as it came.
std::u32string NormalizedForStoring(const std::u32string& text) {
    const icu::Normalizer2* nfc = Nfc();
    if (nfc == nullptr) return text;
    // Text already in its normal form (nearly all of it) is every stretch
    // already in its normal form: nothing to do stretch by stretch.
    if (IsNormalized(nfc, text)) return text;
    std::u32string out;
    out.reserve(text.size());
    size_t start = 0;
    for (size_t i = 1; i <= text.size(); ++i) {
        if (i < text.size() && !nfc->hasBoundaryBefore(static_cast<UChar32>(text[i]))) continue;
        const std::u32string stretch = text.substr(start, i - start);
        const std::u32string normal = Normalized(stretch);
        out += (normal != stretch && !Storable(normal) && Storable(stretch)) ? stretch : normal;
        start = i;
    }
    return out;
}

void Refuse(Encoded& result, char32_t c) {
    std::string name = Utf8(c);
    if (std::find(result.refused.begin(), result.refused.end(), name) == result.refused.end())
        result.refused.push_back(std::move(name));
}

// Characters that show nothing by themselves and are named by code point.
bool ShowsNothing(char32_t c) {
    switch (u_charType(static_cast<UChar32>(c))) {
        case U_SPACE_SEPARATOR:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_NON_SPACING_MARK:
        case U_ENCLOSING_MARK:
        case U_UNASSIGNED:
        case U_PRIVATE_USE_CHAR:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string normalize(std::string_view utf8) {
    std::string out;
    for (char32_t c : Normalized(CodePoints(utf8))) AppendUtf8(out, c);
    return out;
}

Encoded encode(std::string_view utf8, Field field, size_t limit) {
    Encoded result;
    const std::u32string text = NormalizedForStoring(CodePoints(utf8));
    size_t room = limit;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        std::string bytes;
        bool spaced = false;
        if (IsLineBreak(c) || c == '\t') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            if (field == Field::Line) {
                bytes = " ";
                spaced = true;
            } else {
                bytes = c == '\t' ? "\t" : "\r\n";
            }
        } else if (IsRefusedControl(c)) {
            Refuse(result, c);
            continue;
        } else {
            if (c == 0xA5) c = 0xFFE5;
            if (c == 0x203E) c = 0xFFE3;
            bytes = CharBytes(c);
            if (bytes.empty()) {
                Refuse(result, text[i]);
                continue;
            }
        }
        if (bytes.size() > room) {
            result.cut = true;
            break;
        }
        room -= bytes.size();
        result.bytes += bytes;
        result.spaced = result.spaced || spaced;
        result.widened_yen = result.widened_yen || text[i] == 0xA5;
        result.widened_overline = result.widened_overline || text[i] == 0x203E;
    }
    result.nothing_taken = result.bytes.empty() && !result.refused.empty();
    return result;
}

std::string decode(std::string_view bytes) {
    std::string result;
    if (bytes.empty()) return result;
    Converter& conv = Decoder();
    if (!conv.ok()) {
        // Without a converter only ASCII can be trusted.
        for (unsigned char c : bytes) AppendUtf8(result, c < 0x80 ? c : kReplacement);
        return result;
    }
    conv.Reset();
    std::string input(bytes);
    std::string output(bytes.size() * 3 + 4, '\0');
    char* in = input.data();
    size_t in_left = input.size();
    char* out = output.data();
    size_t out_left = output.size();
    while (in_left > 0) {
        if (conv.Step(in, in_left, out, out_left)) break;
        if (errno == E2BIG) break;  // cannot happen: three bytes per byte at most
        // EILSEQ or EINVAL: replace the byte that starts the bad sequence.
        static constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD";
        std::copy(kReplacementUtf8, kReplacementUtf8 + 3, out);
        out += 3;
        out_left -= 3;
        ++in;
        --in_left;
        conv.Reset();
    }
    output.resize(static_cast<size_t>(out - output.data()));
    return output;
}

bool joins_previous(std::string_view utf8) {
    if (utf8.empty()) return false;
    const icu::Normalizer2* nfc = Nfc();
    if (nfc == nullptr) return false;
    const std::u32string text = CodePoints(utf8.substr(0, std::min<size_t>(4, utf8.size())));
    return !text.empty() && !nfc->hasBoundaryBefore(static_cast<UChar32>(text.front()));
}

std::string quote(const std::vector<std::string>& refused) {
    std::string out;
    for (const std::string& character : refused) {
        const std::u32string code_points = CodePoints(character);
        out += "「";
        if (code_points.size() == 1 && ShowsNothing(code_points.front())) {
            char name[16];
            std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code_points.front()));
            out += name;
        } else {
            out += character;
        }
        out += "」";
    }
    return out;
}

std::string message(const Encoded& encoded) {
    std::string out;
    auto line = [&out](const std::string& sentence) {
        if (!out.empty()) out += '\n';
        out += sentence;
    };
    if (encoded.nothing_taken) {
        line("保存できない文字だけなので、何も入れませんでした：" + quote(encoded.refused));
    } else if (!encoded.refused.empty()) {
        line("保存できない文字を除きました：" + quote(encoded.refused));
    }
    if (encoded.widened_yen && encoded.widened_overline) {
        line("「¥」「‾」は全角の「￥」「￣」にしました");
    } else if (encoded.widened_yen) {
        line("「¥」は全角の「￥」にしました");
    } else if (encoded.widened_overline) {
        line("「‾」は全角の「￣」にしました");
    }
    if (encoded.spaced) line("改行とタブは空白にしました");
    if (encoded.cut) line("これ以上入力できません");
    return out;
}

size_t invalid_utf8_at(std::string_view utf8) {
    char32_t c = 0;
    for (size_t i = 0; i < utf8.size();) {
        const size_t length = SequenceAt(utf8, i, &c);
        if (length == 0) return i;
        i += length;
    }
    return std::string_view::npos;
}

}  // namespace cp932
