#include "ui/winsys/qt/sjis.h"

#include <iconv.h>

#include <QList>

#include <cerrno>
#include <cstring>
#include <vector>

namespace winsys::qt {
namespace {

// One conversion descriptor per direction, opened on first use and kept
// for the life of the process (everything runs on the one UI thread).
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as it can; returns false on a bad or incomplete
    // input sequence, leaving `in` at it.
    bool Step(char*& in, size_t& in_left, char*& out, size_t& out_left) {
        return iconv(cd_, &in, &in_left, &out, &out_left) != static_cast<size_t>(-1);
    }
    void Reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t cd_;
};

Converter& Decoder() {
    static Converter decoder("UTF-32LE", "CP932");
    return decoder;
}

Converter& Encoder() {
    static Converter encoder("CP932", "UTF-32LE");
    return encoder;
}

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

QString ToUnicode(std::string_view bytes) {
    QString result;
    if (bytes.empty()) return result;
    Converter& conv = Decoder();
    if (!conv.ok()) {
        // Without a converter only ASCII can be trusted.
        for (unsigned char c : bytes) result.append(c < 0x80 ? QChar(c) : QChar(kReplacement));
        return result;
    }
    conv.Reset();
    std::vector<char> input(bytes.begin(), bytes.end());
    std::vector<char32_t> output(bytes.size() + 1);
    char* in = input.data();
    size_t in_left = input.size();
    char* out = reinterpret_cast<char*>(output.data());
    size_t out_left = output.size() * sizeof(char32_t);
    while (in_left > 0) {
        if (conv.Step(in, in_left, out, out_left)) break;
        if (errno == E2BIG) break;  // cannot happen: one code point per byte at most
        // EILSEQ or EINVAL: replace the byte that starts the bad sequence.
        *reinterpret_cast<char32_t*>(out) = kReplacement;
        out += sizeof(char32_t);
        out_left -= sizeof(char32_t);
        ++in;
        --in_left;
        conv.Reset();
    }
    const size_t count = (output.size() * sizeof(char32_t) - out_left) / sizeof(char32_t);
    return QString::fromUcs4(output.data(), static_cast<qsizetype>(count));
}

int FromUnicode(QStringView text, std::string* out) {
    out->clear();
    if (text.isEmpty()) return 0;
    const QList<uint> ucs4 = text.toUcs4();
    Converter& conv = Encoder();
    int refused = 0;
    if (!conv.ok()) {
        for (uint c : ucs4) {
            if (c < 0x80) {
                out->push_back(static_cast<char>(c));
            } else {
                out->push_back('?');
                ++refused;
            }
        }
        return refused;
    }
    conv.Reset();
    std::vector<char32_t> input(ucs4.begin(), ucs4.end());
    std::vector<char> output(input.size() * 2 + 4);
    char* in = reinterpret_cast<char*>(input.data());
    size_t in_left = input.size() * sizeof(char32_t);
    char* o = output.data();
    size_t out_left = output.size();
    while (in_left > 0) {
        if (conv.Step(in, in_left, o, out_left)) break;
        if (errno == E2BIG) break;  // cannot happen: two bytes per code point at most
        *o++ = '?';
        --out_left;
        in += sizeof(char32_t);
        in_left -= sizeof(char32_t);
        ++refused;
        conv.Reset();
    }
    out->assign(output.data(), static_cast<size_t>(o - output.data()));
    return refused;
}

int CharBytes(char32_t code_point) {
    if (code_point < 0x80) return 1;
    const QString one = QString::fromUcs4(&code_point, 1);
    std::string bytes;
    if (FromUnicode(one, &bytes) != 0) return 0;
    return static_cast<int>(bytes.size());
}

size_t SjisPrefix(std::string_view bytes, size_t limit) {
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t step = static_cast<size_t>(SjisCharLength(static_cast<unsigned char>(bytes[i])));
        if (i + step > limit || i + step > bytes.size()) break;
        i += step;
    }
    return i;
}

}  // namespace winsys::qt
