/*
 * Folds text with ICU, splits a filter into terms and turns the words that hold them all into a
 * ranked list of indexes. filter_words drives the rest: terms_of folds the filter once, then
 * place_of grades each term against a word and the grades are summed. Titles, bodies and category
 * names must already have been through fold, because place_of compares bytes as they are.
 */
#include "pick/match.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <utility>

namespace pick {
namespace {

// Katakana to hiragana: the two blocks are 0x60 apart from ァ (U+30A1) to
// ヶ (U+30F6), and for the iteration marks ヽ ヾ. ヷ to ヺ and the long
// vowel mark ー have no hiragana of their own and stay.
UChar32 Hiragana(UChar32 c) {
    if ((c >= 0x30A1 && c <= 0x30F6) || c == 0x30FD || c == 0x30FE) return c - 0x60;
    return c;
}

}  // namespace

std::string fold(std::string_view utf8) {
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc_cf = icu::Normalizer2::getNFKCCasefoldInstance(status);
    icu::UnicodeString folded;
    if (U_SUCCESS(status)) folded = nfkc_cf->normalize(text, status);
    // If ICU fails to supply or run the normalizer, the text goes on as it came and only the kana
    // step below applies.
    if (U_FAILURE(status)) folded = text;
    icu::UnicodeString out;
    // Steps by code point, so a surrogate pair is never split. Kana are mapped after NFKC, which
    // has already made half-width katakana full-width.
    for (int32_t i = 0; i < folded.length(); i = folded.moveIndex32(i, 1)) out.append(Hiragana(folded.char32At(i)));
    std::string bytes;
    out.toUTF8String(bytes);
    return bytes;
}

Place place_of(std::string_view term, const FoldedWord& word, std::string_view category) {
    const std::string_view title = word.title;
    // Tested from strictest to loosest: a whole-title match would also pass the next two tests.
    if (title == term) return Place::WholeTitle;
    if (title.starts_with(term)) return Place::TitleStart;
    if (title.find(term) != std::string_view::npos) return Place::InTitle;
    if (category.find(term) != std::string_view::npos) return Place::Category;
    if (std::string_view(word.body).find(term) != std::string_view::npos) return Place::Body;
    return Place::Nowhere;
}

std::vector<std::string> terms_of(std::string_view filter) {
    const std::string folded = fold(filter);
    std::vector<std::string> terms;
    size_t start = 0;
    while (start < folded.size()) {
        // Without a further separator, end is clamped to the size, so start passes it and the loop
        // stops. In "a  b" the second space gives end == start and adds no term.
        const size_t end = std::min(folded.find_first_of(" \t", start), folded.size());
        if (end > start) terms.emplace_back(folded, start, end - start);
        start = end + 1;
    }
    return terms;
}

std::vector<uint32_t> filter_words(std::string_view filter, const std::vector<std::string>& categories,
                                   const std::vector<FoldedWord>& words) {
    const std::vector<std::string> terms = terms_of(filter);
    std::vector<std::pair<uint32_t, uint32_t>> ranked;  // rank, index
    for (uint32_t i = 0; i < words.size(); ++i) {
        const FoldedWord& word = words[i];
        // A category index out of range gives an empty name, which no term matches; title and body
        // still count.
        const std::string_view category =
            word.category < categories.size() ? std::string_view(categories[word.category]) : std::string_view();
        uint32_t rank = 0;
        bool all = true;
        for (const std::string& term : terms) {
            const Place place = place_of(term, word, category);
            if (place == Place::Nowhere) {
                all = false;
                break;
            }
            // Lower is better: title start plus body is 1 + 4 = 5, behind two terms inside the
            // title, 2 + 2 = 4.
            rank += static_cast<uint32_t>(place);
        }
        if (all) ranked.emplace_back(rank, i);
    }
    // Pairs compare by rank, then index: equal ranks keep the collection's
    // order.
    std::sort(ranked.begin(), ranked.end());
    std::vector<uint32_t> order;
    order.reserve(ranked.size());
    for (const auto& r : ranked) order.push_back(r.second);
    return order;
}

}  // namespace pick
