// A damaged file whose chain of words leads back to a word it passed: the
// window lists each word once and says once that the file is damaged;
// the file watch that notices it later opens no box.
#include "tests/support/vek_builder.h"
#include "tests/ui/ui_fixture.h"

namespace {

TEST_F(UiTest, AWordChainThatLoopsShowsEachWordOnceAndOneAlert) {
    std::vector<std::vector<int32_t>> offsets;
    testing_support::VekImage image = testing_support::build_store(
        {{0, {testing_support::category_bytes(1, "one")}},
         {1, {testing_support::word_bytes("a", "1"), testing_support::word_bytes("b", "2"),
              testing_support::word_bytes("c", "3")}}},
        &offsets);
    image.set(offsets[1][2], testing_support::kGroupNext, offsets[1][0]);
    image.save(kDataFileName);
    sys.ExpectAlert(texts::kMsgFileDamaged);
    scripted::Window& w = Start();
    sys.Verify();
    EXPECT_EQ(list(w).GetCount(), 3);
    // The file watch leaves a damaged file to the next command.
    w.DataFileChanged();
    sys.Verify();
    EXPECT_EQ(list(w).GetCount(), 3);
}

}  // namespace
