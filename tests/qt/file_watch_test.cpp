// The watch on the data file: what other programs do to the file reaches the
// dialog as one report per change, soon after, and never while a modal
// window of the program is open above the dialog.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "tests/qt/probe.h"
#include "ui/templates.h"

using probe::ProbeDialog;
using winsys::qt::DialogWindow;

namespace {

// How long a test waits for a report before it counts it as missing (a
// guard against a hang, not a speed goal), and how long it waits to be sure
// that none comes.
constexpr int kReportWithinMs = 10000;
constexpr int kQuietMs = 300;

// Runs a shell command in `folder` as another program would, and waits for
// it to end.
void Other(const QString& folder, const QString& command) {
    QProcess sh;
    sh.setWorkingDirectory(folder);
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    ASSERT_TRUE(sh.waitForFinished(5000)) << command.toStdString();
    ASSERT_EQ(sh.exitStatus(), QProcess::NormalExit) << command.toStdString();
    ASSERT_EQ(sh.exitCode(), 0) << command.toStdString() << ": " << sh.readAllStandardError().toStdString();
}

struct Step {
    const char* command;  // run in the folder by /bin/sh
    bool reported;        // whether the dialog hears of it
};

struct WatchCase {
    const char* name;
    bool file_at_start;
    std::vector<Step> steps;
};

const WatchCase kCases[] = {
    {"writes to the file", true,
     {{"printf 'more bytes' >> pelumo.vek", true},
      {"printf 'XY' | dd of=pelumo.vek bs=1 seek=3 conv=notrunc 2>/dev/null", true}}},
    {"a file renamed over it, then writes to the new file", true,
     {{"printf 'new file' > pelumo.tmp", false},
      {"mv pelumo.tmp pelumo.vek", true},
      {"printf 'appended' >> pelumo.vek", true}}},
    {"a file renamed over it while a program still has the old one open", true,
     {{"printf 'new file' > pelumo.tmp && { sleep 3 < pelumo.vek > /dev/null 2>&1 & } && mv pelumo.tmp pelumo.vek", true},
      {"printf 'appended' >> pelumo.vek", true}}},
    {"removal, creation, then writes", true,
     {{"rm pelumo.vek", true}, {"printf 'anew' > pelumo.vek", true}, {"printf '!' >> pelumo.vek", true}}},
    {"created after the dialog opened", false,
     {{"printf 'first' > pelumo.vek", true}, {"printf 'second' >> pelumo.vek", true}}},
    {"other files of the folder", true,
     {{"printf 'x' > notes.txt", false},
      {"printf 'y' >> notes.txt", false},
      {"mv notes.txt notes.bak", false},
      {"rm notes.bak", false},
      {"cat pelumo.vek > /dev/null", false}}},
};

TEST(FileWatch, EachChangeByAnotherProgramIsReportedOnce) {
    for (const WatchCase& c : kCases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString file = folder.filePath(QStringLiteral("pelumo.vek"));
        if (c.file_at_start) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("VEK");
        }
        int reports = 0;
        ProbeDialog dialog(kMainTemplate);
        dialog.init = [&](ProbeDialog& d) {
            EXPECT_TRUE(d.window()->WatchDataFile(file.toStdString()));
            return true;
        };
        dialog.data_file_changed = [&] { ++reports; };
        probe::RunModal(dialog, [&](DialogWindow&) {
            for (const Step& step : c.steps) {
                SCOPED_TRACE(step.command);
                const int before = reports;
                Other(folder.path(), QString::fromUtf8(step.command));
                if (step.reported) {
                    EXPECT_TRUE(QTest::qWaitFor([&] { return reports > before; }, kReportWithinMs));
                    // One change is several notices; they are one report.
                    QTest::qWait(kQuietMs);
                    EXPECT_EQ(reports, before + 1);
                } else {
                    QTest::qWait(kQuietMs);
                    EXPECT_EQ(reports, before);
                }
            }
        });
    }
}

TEST(FileWatch, AChangeWaitsWhileAModalWindowIsOpenAboveTheDialog) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("pelumo.vek"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("VEK");
    }
    bool in_command = false;
    std::vector<bool> reported_in_command;
    ProbeDialog dialog(kMainTemplate);
    dialog.init = [&](ProbeDialog& d) { return d.window()->WatchDataFile(file.toStdString()); };
    dialog.data_file_changed = [&] { reported_in_command.push_back(in_command); };
    probe::RunModal(dialog, [&](DialogWindow&) {
        // As a command does it: a box, and while it is open another
        // program appends to the file; the user answers the box later.
        in_command = true;
        bool box_was_open = false;
        QTimer::singleShot(0, [&] {
            Other(folder.path(), QStringLiteral("printf 'more' >> pelumo.vek"));
            QTest::qWait(kQuietMs);
            EXPECT_TRUE(reported_in_command.empty());
            auto* box = dynamic_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            box_was_open = true;
            box->accept();
        });
        winsys::system().MessageBox(&dialog, "x", "y", winsys::Buttons::Ok);
        in_command = false;
        EXPECT_TRUE(box_was_open);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !reported_in_command.empty(); }, kReportWithinMs));
        QTest::qWait(kQuietMs);
        EXPECT_EQ(reported_in_command, std::vector<bool>{false});
    });
}

TEST(FileWatch, NothingIsReportedAfterTheDialogEnded) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("pelumo.vek"));
    int reports = 0;
    ProbeDialog dialog(kMainTemplate);
    dialog.init = [&](ProbeDialog& d) { return d.window()->WatchDataFile(file.toStdString()); };
    dialog.data_file_changed = [&] { ++reports; };
    probe::RunModal(dialog, [&](DialogWindow&) {
        Other(folder.path(), QStringLiteral("printf 'VEK' > pelumo.vek"));
        dialog.EndDialog(winsys::IDOK);
    });
    QTest::qWait(kQuietMs);
    EXPECT_EQ(reports, 0);
}

}  // namespace
