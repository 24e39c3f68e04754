// How the picker matches what is typed in its filter field against the
// words of the collection, and in which order it lists what matched.
//
// Both sides are brought to one matching form first (fold):
//   - compatibility forms become their plain ones (NFKC): full-width Latin
//     letters, digits and signs become ASCII, half-width katakana become
//     full-width, ｶﾞ becomes ガ, the ideographic space becomes a space;
//   - upper and lower case become one (Unicode case folding);
//   - katakana become hiragana (ア and あ, ヴ and ゔ, ヽ and ゝ).
// So ＡＢＣ, abc and ABC match alike, and so do ｱｲｻﾂ, アイサツ and あいさつ.
//
// The filter text is split at spaces into terms; a word is listed when
// every term occurs in its title, its body or its category's name. Words
// are ranked by where each term was found, best first: the whole title,
// the start of the title, inside the title, the category's name, the body.
// A word's rank is the sum over its terms; words of equal rank keep the
// collection's order (categories in order, each with its words in order).
// An empty filter lists every word in that order.
//
// Texts are UTF-8; nothing here needs a toolkit or keeps state between
// calls.
#ifndef PELUMO_PICK_MATCH_H
#define PELUMO_PICK_MATCH_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pick {

// The matching form of a text, as above. A byte sequence that is not UTF-8
// becomes U+FFFD.
std::string fold(std::string_view utf8);

// A word in matching form: its title, its body and the index of its
// category among the folded category names.
struct FoldedWord {
    uint32_t category = 0;
    std::string title;
    std::string body;
};

// Where a term was found in a word, best first.
enum class Place : uint8_t { WholeTitle, TitleStart, InTitle, Category, Body, Nowhere };

// Where `term` (in matching form, not empty) occurs in `word` whose
// category name (matching form) is `category`.
Place place_of(std::string_view term, const FoldedWord& word, std::string_view category);

// The folded, space-separated terms of a filter text; empty for a text of
// spaces only.
std::vector<std::string> terms_of(std::string_view filter);

// The indexes of the words that match every term of `filter`, best first as
// described above. `categories` are the category names in matching form.
std::vector<uint32_t> filter_words(std::string_view filter, const std::vector<std::string>& categories,
                                   const std::vector<FoldedWord>& words);

}  // namespace pick

#endif
