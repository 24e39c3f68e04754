// The drawing operations of an owner-drawn list's image.
#include <gtest/gtest.h>

#include <QImage>

#include "ui/winsys/qt/fonts.h"
#include "ui/winsys/qt/surface.h"

using winsys::Rect;
using winsys::qt::ImageSurface;

namespace {

class SurfaceTest : public testing::Test {
protected:
    SurfaceTest() : image(120, 60, QImage::Format_RGB32), surface(image, winsys::qt::DefaultDialogFont(), Qt::white, Qt::black) {
        image.fill(Qt::white);
    }

    // Whether any pixel of `area` differs from white.
    bool Inked(const QRect& area) const {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) return true;
            }
        }
        return false;
    }

    QImage image;
    ImageSurface surface;
};

TEST_F(SurfaceTest, InvertAndFocusFrameUndoThemselves) {
    surface.DrawText("\x83^\x83" "C\x83g\x83\x8b", {2, 2, 100, 30}, 0);
    const QImage drawn = image.copy();

    surface.InvertRect({0, 0, 50, 20});
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, 0u);  // white became black
    surface.InvertRect({0, 0, 50, 20});
    EXPECT_EQ(image, drawn);

    surface.DrawFocusRect({10, 10, 40, 30});
    EXPECT_NE(image, drawn);
    EXPECT_NE(image.pixel(10, 10), drawn.pixel(10, 10));  // a dot at the corner
    EXPECT_EQ(image.pixel(11, 10), drawn.pixel(11, 10));  // a gap next to it
    EXPECT_EQ(image.pixel(20, 20), drawn.pixel(20, 20));  // the inside is left alone
    surface.DrawFocusRect({10, 10, 40, 30});
    EXPECT_EQ(image, drawn);

    // A frame on an inverted item is undone the same way.
    surface.InvertRect({0, 0, 120, 20});
    surface.DrawFocusRect({0, 0, 120, 20});
    surface.DrawFocusRect({0, 0, 120, 20});
    surface.InvertRect({0, 0, 120, 20});
    EXPECT_EQ(image, drawn);
}

TEST_F(SurfaceTest, TextIsClippedAndBreaksOnlyAtLineBreaks) {
    // A long line without breaks stays on its first line and in its rectangle.
    surface.DrawText("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", {10, 5, 40, 50}, 0);
    EXPECT_TRUE(Inked({10, 5, 30, 12}));
    EXPECT_FALSE(Inked({40, 0, 80, 60}));  // right of the rectangle
    EXPECT_FALSE(Inked({0, 0, 10, 60}));   // left of it
    EXPECT_FALSE(Inked({10, 22, 30, 28}));  // no second line

    image.fill(Qt::white);
    const int line = QFontMetrics(winsys::qt::DefaultDialogFont()).lineSpacing();
    surface.DrawText("\x82\xa0\r\n\x82\xa2\n\x82\xa4", {0, 0, 120, 60}, 0);  // three lines
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Inked({0, i * line, 30, line})) << "line " << i;

    image.fill(Qt::white);
    surface.DrawText("\x82\xa0\r\n\x82\xa2", {0, 0, 120, line}, 0);  // room for one line only
    EXPECT_TRUE(Inked({0, 0, 30, line}));
    EXPECT_FALSE(Inked({0, line, 120, 60 - line}));
}

// The rightmost column with ink, -1 for none.
int RightmostInk(const QImage& image) {
    for (int x = image.width() - 1; x >= 0; --x)
        for (int y = 0; y < image.height(); ++y)
            if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) return x;
    return -1;
}

TEST_F(SurfaceTest, OneLineTextShowsItsLineBreaksAsMarksOnItsFirstLine) {
    const int line = QFontMetrics(winsys::qt::DefaultDialogFont()).lineSpacing();
    // あ, a line break, い; and あい without one.
    surface.DrawText("\x82\xa0\r\n\x82\xa2", {0, 0, 120, 60}, winsys::DT_SINGLELINE);
    EXPECT_FALSE(Inked({0, line, 120, 60 - line})) << "nothing below the one line";
    const int marked = RightmostInk(image);
    image.fill(Qt::white);
    surface.DrawText("\x82\xa0\x82\xa2", {0, 0, 120, 60}, winsys::DT_SINGLELINE);
    const int plain = RightmostInk(image);
    // The mark stands between the two and takes room of its own.
    EXPECT_GT(marked, plain + 4);
    // A lone LF and a lone CR are line breaks too.
    for (const char* text : {"\x82\xa0\n\x82\xa2", "\x82\xa0\r\x82\xa2"}) {
        image.fill(Qt::white);
        surface.DrawText(text, {0, 0, 120, 60}, winsys::DT_SINGLELINE);
        EXPECT_EQ(RightmostInk(image), marked);
        EXPECT_FALSE(Inked({0, line, 120, 60 - line}));
    }
}

TEST_F(SurfaceTest, TextThatDoesNotFitEndsInAnEllipsisAfterAWholeCharacter) {
    // 長 eight times, then the same ending in …, in Shift_JIS.
    const std::string kanji = "\x92\xb7";
    const std::string ellipsis = "\x81\x63";
    std::string text;
    for (int i = 0; i < 8; ++i) text += kanji;
    const struct {
        const char* name;
        Rect rect;
        uint32_t format;
    } cases[] = {
        {"one line", {3, 2, 60, 30}, winsys::DT_END_ELLIPSIS},
        {"one line with marks", {3, 2, 60, 30}, winsys::DT_END_ELLIPSIS | winsys::DT_SINGLELINE},
        {"an odd width", {3, 2, 47, 30}, winsys::DT_END_ELLIPSIS | winsys::DT_SINGLELINE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        image.fill(Qt::white);
        surface.DrawText(text, c.rect, c.format);
        const QImage drawn = image.copy();
        // What is drawn is some whole characters and "…", drawn in full:
        // drawing them in a rectangle far too wide to clip gives the same.
        int matches = 0;
        for (int kept = 0; kept < 8; ++kept) {
            std::string cut;
            for (int i = 0; i < kept; ++i) cut += kanji;
            image.fill(Qt::white);
            surface.DrawText(cut + ellipsis, {c.rect.left, c.rect.top, 120, c.rect.bottom}, 0);
            if (image == drawn) ++matches;
        }
        EXPECT_EQ(matches, 1) << "not whole characters and an ellipsis";
        EXPECT_LE(RightmostInk(drawn), c.rect.right - 1);
    }
    // Text that fits is drawn as it is, without an ellipsis.
    image.fill(Qt::white);
    surface.DrawText(kanji + kanji, {3, 2, 100, 30}, winsys::DT_END_ELLIPSIS);
    const QImage fits = image.copy();
    image.fill(Qt::white);
    surface.DrawText(kanji + kanji, {3, 2, 100, 30}, 0);
    EXPECT_EQ(image, fits);
}

TEST_F(SurfaceTest, DamagedBytesAreDrawnAsReplacementCharacters) {
    surface.DrawText(std::string("\x81\x20\xff\x80\x82", 5), {0, 0, 120, 30}, 0);
    surface.DrawText(std::string(), {0, 0, 120, 30}, 0);
    surface.DrawText("x", {50, 50, 50, 50}, 0);  // empty rectangle
    surface.DrawText("x", {-500, -500, 500, 500}, 0);
    surface.DrawText(std::string("\x81", 1), {0, 0, 2, 30}, winsys::DT_END_ELLIPSIS | winsys::DT_SINGLELINE);
    EXPECT_TRUE(Inked({0, 0, 120, 30}));
}

TEST_F(SurfaceTest, FillUsesTheBrushAndStaysInsideTheImage) {
    surface.InvertRect({0, 0, 120, 60});
    surface.FillRect({-10, -10, 20, 20});
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(image.pixel(19, 19) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(image.pixel(20, 20) & 0xFFFFFF, 0u);
    surface.InvertRect({100, 50, 500, 500});
    surface.DrawFocusRect({100, 50, 500, 500});
}

}  // namespace
