// The picker's matching rule: which words a filter text finds, and in
// which order they are listed.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "pick/match.h"

namespace {

using pick::FoldedWord;

// One category and one word, in the form the picker shows them.
struct Case {
    const char* filter;
    const char* category;
    const char* title;
    const char* body;
    bool found;
};

// The test's name in the listing: the filter, the title and what is
// expected.
void PrintTo(const Case& c, std::ostream* os) {
    *os << '"' << c.filter << "\" in \"" << c.title << "\" " << (c.found ? "found" : "not found");
}

class Matching : public ::testing::TestWithParam<Case> {};

TEST_P(Matching, FindsTheWordOrNot) {
    const Case& c = GetParam();
    const std::vector<std::string> categories{pick::fold(c.category)};
    const std::vector<FoldedWord> words{{0, pick::fold(c.title), pick::fold(c.body)}};
    const std::vector<uint32_t> found = pick::filter_words(c.filter, categories, words);
    EXPECT_EQ(found.size() == 1, c.found) << "filter \"" << c.filter << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Matching,
    ::testing::Values(
        // filter                 category    title                body                          found
        // full-width and half-width forms
        Case{"ABC",              "仕事",      "ＡＢＣ商事",          "",                            true},
        Case{"ＡＢＣ",            "仕事",      "abc商事",            "",                            true},
        Case{"123",              "仕事",      "電話１２３",          "",                            true},
        Case{"ｱｲｻﾂ",             "仕事",      "アイサツ",            "",                            true},
        Case{"ｶﾞｲﾄﾞ",            "仕事",      "ガイド",              "",                            true},
        Case{"がいど",            "仕事",      "ｶﾞｲﾄﾞ",              "",                            true},
        Case{"a　b",             "仕事",      "a b",                "",                            true},
        // upper and lower case
        Case{"hello",            "英語",      "HELLO World",        "",                            true},
        Case{"ÄRGER",            "英語",      "ärger",              "",                            true},
        Case{"Straße",           "英語",      "STRASSE",            "",                            true},
        // hiragana and katakana
        Case{"あいさつ",          "仕事",      "アイサツ",            "",                            true},
        Case{"ヴぁ",             "仕事",      "ゔァイオリン",         "",                            true},
        Case{"ヵ月",             "仕事",      "ゕ月",               "",                            true},
        // title, body and category name
        Case{"お世話",            "仕事",      "挨拶",               "いつもお世話になっております", true},
        Case{"しごと",            "シゴト",    "挨拶",               "よろしく",                     true},
        // every term must be found, each anywhere
        Case{"挨拶 世話",         "仕事",      "挨拶",               "お世話になります",             true},
        Case{"挨拶 請求",         "仕事",      "挨拶",               "お世話になります",             false},
        Case{"   ",              "仕事",      "挨拶",               "",                            true},
        // what is not alike stays apart
        Case{"は",               "仕事",      "ば",                 "",                            false},
        Case{"かき",             "仕事",      "がき",               "",                            false},
        Case{"つ",               "仕事",      "っ",                 "",                            false},
        Case{"漢",               "仕事",      "漠",                 "",                            false},
        Case{"xyz",              "仕事",      "挨拶",               "お世話",                       false}));

TEST(Ranking, BestPlaceFirstThenTheCollectionsOrder) {
    // Category 0 is named "予定", category 1 "会議".
    const std::vector<std::string> categories{pick::fold("予定"), pick::fold("会議")};
    const std::vector<FoldedWord> words{
        {0, pick::fold("明日の予定"), pick::fold("会議は十時から")},  // 0: body
        {1, pick::fold("連絡"), pick::fold("よろしく")},              // 1: category
        {0, pick::fold("定例会議の件"), pick::fold("")},              // 2: inside the title
        {0, pick::fold("会議室"), pick::fold("")},                    // 3: title start
        {0, pick::fold("カイギ"), pick::fold("")},                    // 4: nothing (another word)
        {0, pick::fold("会議"), pick::fold("")},                      // 5: whole title
        {1, pick::fold("会議室の予約"), pick::fold("")},              // 6: title start, after 3
    };
    EXPECT_EQ(pick::filter_words("会議", categories, words), (std::vector<uint32_t>{5, 3, 6, 2, 1, 0}));
    // Ranks add up over the terms: the whole title and the category's name
    // (5) rank as the title's start and inside the title (6), and before
    // the title's start and the category's name (3).
    EXPECT_EQ(pick::filter_words("会議 予", categories, words), (std::vector<uint32_t>{5, 6, 3, 2, 0}));
    // An empty filter lists everything in the collection's order.
    EXPECT_EQ(pick::filter_words(" ", categories, words), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6}));
}

TEST(Terms, SplitAtSpacesOfEitherWidth) {
    EXPECT_EQ(pick::terms_of(" Ａ　b  ｃ "), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(pick::terms_of("　 ").empty());
}

}  // namespace
