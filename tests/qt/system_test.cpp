// Message boxes, the clipboard, icons and ending the process.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstring>

#include "tests/qt/probe.h"
#include "ui/resource.h"
#include "ui/templates.h"
#include "ui/winsys/qt/icons.h"
#include "ui/winsys/qt/sjis.h"

using probe::ProbeDialog;
using winsys::system;
using winsys::qt::DialogWindow;

namespace {

// What AnswerNextBox saw of one box. The strings and the parent are overwritten by the next box,
// but buttons is appended to, so use a fresh one wherever the buttons are compared.
struct SeenBox {
    QString caption, text, informative;
    bool informative_plain = false;  // its label never reads it as markup
    QStringList buttons;
    QString default_button;
    QWidget* parent = nullptr;
};

// Answers the next message box: records it, then clicks the button with
// `answer` as its text, presses Escape when `answer` is empty and Enter
// when it is "\n".
void AnswerNextBox(SeenBox* seen, const QString& answer) {
    // The box opens only after this function has returned and blocks its caller, so the answer
    // comes from a timer that fires in the box's own loop. The timer lives on the heap and deletes
    // itself once it has answered. Call this just before the code that opens the box, and keep
    // `seen` alive until then.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, seen, answer] {
        // While a modal dialog is running it can be the active modal widget itself; the cast gives
        // null for it and the polling goes on.
        auto* box = dynamic_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        // Stopped before the box is answered, so the answer cannot set it off again. Deletion is
        // deferred because this code runs inside the timer's own signal.
        poll->stop();
        poll->deleteLater();
        seen->caption = box->windowTitle();
        seen->text = box->text();
        seen->informative = box->informativeText();
        // The name Qt gives the label internally. No label is found when the box has no
        // informative text, and the flag is then false.
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        seen->informative_plain = label != nullptr && label->textFormat() == Qt::PlainText;
        seen->parent = box->parentWidget();
        for (QAbstractButton* button : box->buttons()) seen->buttons << button->text();
        if (box->defaultButton() != nullptr) seen->default_button = box->defaultButton()->text();
        // The key goes to the box and not to a button, so the box's default button decides the
        // result.
        if (answer == QStringLiteral("\n")) {
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(box, &enter);
            return;
        }
        if (answer.isEmpty()) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(box, &escape);
            return;
        }
        // The text must match a button exactly. The timer has already stopped, so an answer that
        // no button carries would leave the box open.
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == answer) button->click();
        }
    });
    poll->start();
}

TEST(MessageBoxes, AnAlertIsCaptionedWithTheApplicationName) {
    SeenBox seen;
    AnswerNextBox(&seen, QStringLiteral("OK"));
    // The literal is split before the b because a hex escape takes every hex digit that follows:
    // \x83b would be read as one number.
    EXPECT_EQ(system().AppAlert("\x83N\x83\x8a\x83" "b\x83v\x83{\x81[\x83h"), winsys::IDOK);
    EXPECT_EQ(seen.caption, QStringLiteral("pelumo"));
    EXPECT_EQ(seen.text, QString::fromUtf8("クリップボード"));
    EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("OK")});

    AnswerNextBox(&seen, QString());
    EXPECT_EQ(system().AppAlert("x"), winsys::IDOK);  // Escape on an OK box is OK
}

TEST(MessageBoxes, AnAlertWithADetailNamesTheFileAsSpelledAndTheReason) {
    SeenBox seen;
    AnswerNextBox(&seen, QStringLiteral("OK"));
    // The path in the file system's spelling (UTF-8), the texts in Shift_JIS.
    const std::string path = "/home/\xe5\xb1\xb1\xe7\x94\xb0/<b>x</b>/pelumo.vek";
    // The two encodings meet in one call: the path is decoded as UTF-8, the message and the reason
    // as Shift_JIS. The tags in the path must come out as typed.
    EXPECT_EQ(system().AppAlert("\x83N\x83\x8a\x83" "b\x83v", path, "\x95\xaa\x97\xde"), winsys::IDOK);
    EXPECT_EQ(seen.caption, QStringLiteral("pelumo"));
    EXPECT_EQ(seen.text, QString::fromUtf8("クリップ"));
    // The detail is the path, an empty line and then the reason.
    EXPECT_EQ(seen.informative, QString::fromUtf8("/home/山田/<b>x</b>/pelumo.vek\n\n分類"));
    EXPECT_TRUE(seen.informative_plain);
    EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("OK")});

    // The plain alert has no detail.
    AnswerNextBox(&seen, QStringLiteral("OK"));
    // `seen` still holds the detail of the box before, so finding it empty shows that this box
    // really had none.
    system().AppAlert("x");
    EXPECT_TRUE(seen.informative.isEmpty());
}

TEST(MessageBoxes, AnOwnedBoxSitsOverItsDialogAndReportsTheAnswer) {
    ProbeDialog dialog(kMainTemplate);
    // The box needs a live owner window, so the cases run inside the dialog's modal loop.
    probe::RunModal(dialog, [&](DialogWindow& window) {
        // Escape counts as Cancel when there is a Cancel button; on a box with OK alone it gives
        // OK, as the first test shows.
        struct {
            winsys::Buttons buttons;
            QString answer;
            int result;
        } cases[] = {
            {winsys::Buttons::OkCancel, QString::fromUtf8("キャンセル"), winsys::IDCANCEL},
            {winsys::Buttons::OkCancel, QString(), winsys::IDCANCEL},
            {winsys::Buttons::OkCancel, QStringLiteral("OK"), winsys::IDOK},
            {winsys::Buttons::Ok, QStringLiteral("OK"), winsys::IDOK},
        };
        for (const auto& c : cases) {
            SeenBox seen;
            AnswerNextBox(&seen, c.answer);
            EXPECT_EQ(system().MessageBox(&dialog, "\x8am\x94\x46", "\x95\xaa\x97\xde\x8d\xed\x8f\x9c", c.buttons),
                      c.result);
            EXPECT_EQ(seen.caption, QString::fromUtf8("分類削除"));
            EXPECT_EQ(seen.text, QString::fromUtf8("確認"));
            // The owner is passed as a dialog, and the box must have that dialog's window as its
            // parent.
            EXPECT_EQ(seen.parent, &window);
            EXPECT_EQ(seen.buttons.size(), c.buttons == winsys::Buttons::Ok ? 1 : 2);
            EXPECT_TRUE(seen.buttons.contains(QStringLiteral("OK")));
            if (c.buttons == winsys::Buttons::OkCancel) {
                EXPECT_TRUE(seen.buttons.contains(QString::fromUtf8("キャンセル")));
            }
        }
        // The box kept its keys to itself.
        EXPECT_TRUE(dialog.keys.empty());
        EXPECT_FALSE(window.Ended());
    });
}

TEST(MessageBoxes, AConfirmationNamesWhatItActsOnAndEnterAloneCancels) {
    ProbeDialog dialog(kMainTemplate);
    probe::RunModal(dialog, [&](DialogWindow& window) {
        // Enter and Escape both end in IDCANCEL, so only a deliberate click on OK confirms.
        struct {
            QString answer;
            int result;
        } cases[] = {
            {QStringLiteral("\n"), winsys::IDCANCEL},
            {QString(), winsys::IDCANCEL},
            {QString::fromUtf8("キャンセル"), winsys::IDCANCEL},
            {QStringLiteral("OK"), winsys::IDOK},
        };
        for (const auto& c : cases) {
            SeenBox seen;
            AnswerNextBox(&seen, c.answer);
            // The detail names what goes; a name is never taken for markup.
            EXPECT_EQ(system().Confirm(&dialog, "\x8am\x94\x46", "\x95\xaa\x97\xde\x8d\xed\x8f\x9c", "<b>\x95\xaa</b>\n2"),
                      c.result);
            EXPECT_EQ(seen.caption, QString::fromUtf8("分類削除"));
            EXPECT_EQ(seen.text, QString::fromUtf8("確認"));
            EXPECT_EQ(seen.informative, QString::fromUtf8("<b>分</b>\n2"));
            EXPECT_TRUE(seen.informative_plain);
            EXPECT_EQ(seen.parent, &window);
            EXPECT_EQ(seen.buttons.size(), 2);
            // This is why Enter cancels: the default button is Cancel, unlike in the ordinary box
            // below.
            EXPECT_EQ(seen.default_button, QString::fromUtf8("キャンセル"));
        }
        // An ordinary OK/Cancel box keeps OK as its default.
        SeenBox seen;
        AnswerNextBox(&seen, QStringLiteral("\n"));
        EXPECT_EQ(system().MessageBox(&dialog, "x", "y", winsys::Buttons::OkCancel), winsys::IDOK);
        EXPECT_EQ(seen.default_button, QStringLiteral("OK"));
        EXPECT_FALSE(window.Ended());
    });
}

// Makes a block of `size` bytes and copies in as much of `bytes` as fits. The caller owns the
// block until a SetClipboardText succeeds with it.
winsys::MemoryBlock* BlockWith(const std::string& bytes, size_t size) {
    winsys::MemoryBlock* block = winsys::GlobalAlloc(size);
    char* data = winsys::GlobalLock(block);
    std::memcpy(data, bytes.data(), std::min(size, bytes.size()));
    winsys::GlobalUnlock(block);
    return block;
}

TEST(Clipboard, TextFromABlockReachesOtherProgramsAsUnicode) {
    winsys::WindowSystem& ws = system();
    // The order matters: the clipboard must be open before it can be emptied or set, and each
    // successful open is paired with a close.
    ASSERT_TRUE(ws.OpenClipboard(nullptr));
    EXPECT_TRUE(ws.EmptyClipboard());
    // 本文 CR LF 二行目, then a zero and bytes after it that are not text.
    winsys::MemoryBlock* block = BlockWith(std::string("\x96{\x95\xb6\r\n\x93\xf1\x8d\x73\x96\xda\0junk", 16), 128);
    EXPECT_TRUE(ws.SetClipboardText(block));  // the block is the clipboard's now
    EXPECT_TRUE(ws.CloseClipboard());
    // The CR LF pair arrives as a single line feed.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("本文\n二行目"));

    // A block with no zero is text to its end; damaged bytes do no harm.
    ASSERT_TRUE(ws.OpenClipboard(nullptr));
    // The block is exactly 3 bytes with no room for a zero, so reading has to stop at the block's
    // size. The last byte begins a two-byte character that never ends and becomes U+FFFD.
    EXPECT_TRUE(ws.SetClipboardText(BlockWith("ab\x81", 3)));
    EXPECT_TRUE(ws.CloseClipboard());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("ab\uFFFD"));
}

TEST(Clipboard, AFailedSetLeavesTheBlockWithTheCaller) {
    winsys::WindowSystem& ws = system();
    // Known text to compare with, so that a refused call that still changed the clipboard would be
    // noticed.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    winsys::MemoryBlock* block = BlockWith("text", 8);
    EXPECT_FALSE(ws.SetClipboardText(block));  // not open
    EXPECT_FALSE(ws.EmptyClipboard());
    EXPECT_FALSE(ws.CloseClipboard());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    ASSERT_TRUE(ws.OpenClipboard(nullptr));
    EXPECT_FALSE(ws.OpenClipboard(nullptr));  // already open
    // Null is refused even though the clipboard is open now.
    EXPECT_FALSE(ws.SetClipboardText(nullptr));
    EXPECT_TRUE(ws.CloseClipboard());
    EXPECT_EQ(winsys::GlobalLock(block)[0], 't');  // still the caller's to use and free
    winsys::GlobalUnlock(block);
    // Freed here because no set succeeded; the test above hands its blocks over and so does not
    // free them.
    winsys::GlobalFree(block);
}

TEST(Icons, TheProgramIconIsNumber128) {
    winsys::WindowSystem& ws = system();
    EXPECT_EQ(ws.LoadIcon(IDR_MAINFRAME).resource_id, IDR_MAINFRAME);
    // An id with no icon gives one that tests as false.
    EXPECT_FALSE(ws.LoadIcon(129));
    EXPECT_EQ(ws.IconWidth(), 32);
    EXPECT_EQ(ws.IconHeight(), 32);
    const QIcon icon = winsys::qt::IconFor(ws.LoadIcon(IDR_MAINFRAME));
    EXPECT_FALSE(icon.pixmap(32, 32).isNull());
    EXPECT_FALSE(icon.pixmap(16, 16).isNull());

    ProbeDialog dialog(kMainTemplate);
    // The icons are set from OnInitDialog, where window() can already be used.
    dialog.init = [](ProbeDialog& d) {
        d.window()->SetIcon(system().LoadIcon(IDR_MAINFRAME), true);
        d.window()->SetIcon(system().LoadIcon(IDR_MAINFRAME), false);
        return true;
    };
    probe::RunModal(dialog, [&](DialogWindow& window) {
        EXPECT_FALSE(window.windowIcon().isNull());
        EXPECT_EQ(window.ClientRect(), (winsys::Rect{0, 0, window.width(), window.height()}));
        EXPECT_FALSE(window.IsIconic());
        window.DefaultSysCommand(winsys::SC_MINIMIZE);
        // The window state changes through events, so they are handled before IsIconic is asked.
        probe::Settle();
        EXPECT_TRUE(window.IsIconic());
        window.showNormal();
    });

    ProbeDialog about(kAboutTemplate);
    probe::RunModal(about, [&](DialogWindow& window) {
        // Relies on the icon being the first control in the template. A failed ASSERT leaves only
        // this script, and RunModal still ends the dialog.
        auto* image = dynamic_cast<QLabel*>(window.Controls().front().second);
        ASSERT_NE(image, nullptr);
        EXPECT_FALSE(image->pixmap().isNull());
        EXPECT_EQ(image->size(), QSize(32, 32));
    });
}

TEST(ExitProcess, EndsAtOnceWithTheCode) {
    // Each call runs in a child process, so the test program survives it. An exit status keeps
    // only the low 8 bits, so -1 is seen as 255 while 3 stays 3.
    EXPECT_EXIT(system().ExitProcess(-1), testing::ExitedWithCode(255), "");
    EXPECT_EXIT(system().ExitProcess(3), testing::ExitedWithCode(3), "");
}

}  // namespace
