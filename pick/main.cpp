// pelumo-pick: a popup that lists every word of the collection, filters
// them as the person types, and pastes the chosen word's body where the
// person was typing (on X11, and on Wayland where the compositor offers a
// virtual keyboard), or copies it (everywhere).
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/catalogue.h"
#include "catalogue/collection.h"
#include "clipkeep/clipkeep.h"
#include "pick/paste_key.h"
#include "pick/picker.h"
#include "pick/words.h"
#include "pick/wayland_paste.h"
#include "pick/x11_paste.h"
#include "text/cp932.h"
#include "ui/texts.h"
#include "ui/winsys/qt/session_bus.h"

#ifndef PELUMO_VERSION_STRING
#error "PELUMO_VERSION_STRING must name the project version"
#endif

namespace {

constexpr char kProgram[] = "pelumo-pick";

// Exit statuses: a word was chosen; nothing was chosen; a usage error or a
// data file that cannot be read.
constexpr int kChosen = 0;
constexpr int kNothing = 1;
constexpr int kProblem = 2;

constexpr char kUsage[] =
    "Usage: pelumo-pick [--file PATH] [--paste-key KEY]\n"
    "\n"
    "Shows every word of the PELUMO collection in a small window near the\n"
    "pointer. Type to filter (title, body and category; full- and half-width\n"
    "forms, upper and lower case, hiragana and katakana alike), move with\n"
    "Up, Down, Page Up and Page Down, choose with Enter or a double-click,\n"
    "leave with Escape. The chosen word's body goes to the clipboard, and is\n"
    "pasted into the window that had the keyboard before: on X11, and on\n"
    "Wayland where the compositor offers a virtual keyboard.\n"
    "\n"
    "Options:\n"
    "  --file PATH        the data file (default: ./pelumo.vek)\n"
    "  --paste-key KEY    the key sent to paste: auto (the default: by the\n"
    "                     window's class on X11, ctrl+v on Wayland), ctrl+v,\n"
    "                     ctrl+shift+v, shift+insert, or none (copy only)\n"
    "  -h, --help         show this help\n"
    "  --version          show the version\n"
    "\n"
    "Exit status: 0 a word was chosen, 1 nothing was chosen, 2 a usage error\n"
    "or a data file that cannot be read.\n";

struct Options {
    std::string file = kDataFileName;
    std::optional<pick::PasteKey> key;  // unset: by the window's class
};

// Parses the options; returns an exit status when the program ends here.
std::optional<int> Parse(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::string_view value;
        auto take = [&](std::string_view name) {
            if (arg == name) {
                if (i + 1 >= argc) return false;
                value = argv[++i];
                return true;
            }
            if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
                value = arg.substr(name.size() + 1);
                return true;
            }
            return false;
        };
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return kChosen;
        }
        if (arg == "--version") {
            std::printf("%s %s\n", kProgram, PELUMO_VERSION_STRING);
            return kChosen;
        }
        if (take("--file")) {
            if (value.empty()) {
                std::fprintf(stderr, "%s: --file needs a PATH\n", kProgram);
                return kProblem;
            }
            o->file = std::string(value);
            continue;
        }
        if (take("--paste-key")) {
            if (value == "auto") {
                o->key.reset();
                continue;
            }
            o->key = pick::paste_key_named(value);
            if (o->key) continue;
            std::fprintf(stderr, "%s: --paste-key takes auto, ctrl+v, ctrl+shift+v, shift+insert or none, not \"%.*s\"\n",
                         kProgram, static_cast<int>(value.size()), value.data());
            return kProblem;
        }
        std::fprintf(stderr, "%s: unknown argument \"%s\" (see --help)\n", kProgram, argv[i]);
        return kProblem;
    }
    return std::nullopt;
}

QString Unicode(std::string_view stored) {
    const std::string utf8 = cp932::decode(stored);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Why the data file cannot be listed, for the person: the window's reasons
// where they fit; the picker never creates the file, so for a missing (or
// still empty) one it says where it looked and how to name another.
QString Reason(const char* path) {
    switch (collection::look_at_path(path)) {
        case collection::PathLook::Missing:
        case collection::PathLook::Empty:
            return QStringLiteral("ファイルがありません。PELUMO で単語を登録したフォルダーで起動するか、"
                                  "--file でファイルを指定してください。");
        case collection::PathLook::DanglingLink: return Unicode(texts::kReasonDanglingLink);
        case collection::PathLook::Directory: return Unicode(texts::kReasonDirectory);
        case collection::PathLook::NotRegular:
        case collection::PathLook::NotStore: return Unicode(texts::kReasonNotDataFile);
        case collection::PathLook::Unopenable: return Unicode(texts::kReasonCannotAccess);
        case collection::PathLook::ShortHeader: return Unicode(texts::kReasonDamaged);
        case collection::PathLook::ReadFailed:
        case collection::PathLook::WholeHeader: break;
    }
    return Unicode(texts::kReasonReadFailed);
}

// The window near the pointer, inside the screen the pointer is on. Where
// the pointer is unknown (Wayland), the compositor places the window, in
// the middle for a floating one.
void PlaceNearPointer(QWidget* window) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    const QPoint pointer = QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(pointer);
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    QPoint at = pointer + QPoint(8, 8);
    at.setX(std::max(area.left(), std::min(at.x(), area.right() - window->width() + 1)));
    at.setY(std::max(area.top(), std::min(at.y(), area.bottom() - window->height() + 1)));
    window->move(at);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const std::optional<int> done = Parse(argc, argv, &options)) return *done;

    // The window with the keyboard, noted before the picker's own comes up.
    pick::X11Paste paste;

    pick::Words words;
    const pick::ReadResult read = pick::read_words(options.file.c_str(), &words);

    winsys::qt::UseNoBusOfOurOwn();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kProgram));
    const QString path = QFileInfo(QString::fromLocal8Bit(options.file.c_str())).absoluteFilePath();

    if (read == pick::ReadResult::CannotOpen) {
        const QString reason = Reason(options.file.c_str());
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, path.toLocal8Bit().constData(), reason.toUtf8().constData());
        QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kProgram),
                        Unicode(texts::kMsgCannotOpenShort), QMessageBox::Ok);
        box.setInformativeText(path + QStringLiteral("\n\n") + reason);
        box.exec();
        return kProblem;
    }
    if (read == pick::ReadResult::Damaged)
        std::fprintf(stderr, "%s: %s is damaged; listing the words that could be read (`pelumo-cli check` tells more)\n",
                     kProgram, path.toLocal8Bit().constData());

    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    std::optional<pick::WaylandPaste> wayland_paste;
    if (wayland) wayland_paste.emplace();
    // Wayland tells no program the class of another's window: Ctrl+V there,
    // unless --paste-key says otherwise.
    const pick::PasteKey key = options.key ? *options.key
                               : x11       ? pick::paste_key_for(paste.Instance(), paste.Class())
                                           : pick::PasteKey::CtrlV;
    const bool pasting =
        key != pick::PasteKey::None && ((x11 && paste.HasTarget()) || (wayland_paste && wayland_paste->Offered()));

    pick::Picker picker(std::move(words));
    int status = kNothing;
    QObject::connect(&picker, &pick::Picker::Cancelled, &application, [&] {
        status = kNothing;
        QCoreApplication::quit();
    });
    QObject::connect(&picker, &pick::Picker::Chosen, &application, [&](uint32_t index) {
        status = kChosen;
        const QString text = picker.TextOf(index);
        // The keeper takes the clipboard at once and serves it after the
        // picker has ended, as it does the window's copy; where no keeper
        // can run, the picker serves it itself for as long as it lives.
        const QByteArray utf8 = text.toUtf8();
        const bool kept = clipkeep::keep_clipboard_text(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
        if (!kept) {
            QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
            std::fprintf(stderr, "%s: no keeper could take the clipboard (on X11 this needs xclip); the text stays "
                                 "pasteable only while a clipboard manager keeps it\n", kProgram);
        }
        if (pasting) {
            const uint32_t own = x11 ? static_cast<uint32_t>(picker.winId()) : 0;
            picker.hide();
            QCoreApplication::processEvents();
            if (x11 ? paste.Paste(key, own) : wayland_paste->Paste(key)) {
                if (!kept) {
                    // The target asks this process for the text.
                    QTimer::singleShot(1000, &application, &QCoreApplication::quit);
                    return;
                }
                QCoreApplication::quit();
                return;
            }
            picker.show();
        }
        // Nothing is typed for the person: the text waits on the clipboard.
        std::fprintf(stderr, "%s: copied to the clipboard; paste it where you were typing\n", kProgram);
        picker.Say(QStringLiteral("クリップボードにコピーしました。貼り付けてください。"));
        QTimer::singleShot(1500, &application, &QCoreApplication::quit);
    });

    if (!pasting)
        picker.SetHint(QStringLiteral("Enter: コピー　Esc: 閉じる"));
    PlaceNearPointer(&picker);
    picker.show();
    picker.raise();
    picker.activateWindow();
    application.exec();
    return status;
}
