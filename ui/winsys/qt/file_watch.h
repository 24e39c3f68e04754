// A watch on one file that other programs may change: writes to it, its
// creation, its removal and its replacement by a rename.
#ifndef PELUMO_UI_WINSYS_QT_FILE_WATCH_H
#define PELUMO_UI_WINSYS_QT_FILE_WATCH_H

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace winsys::qt {

class FileWatch final : public QObject {
public:
    // How long after the first notice of a change the change is reported:
    // one change by another program is several writes and a flush, each
    // noticed on its own, and they are reported together. The wait starts
    // at the first notice and is not started again by later ones, so a
    // program that writes without pause still has its changes reported
    // every kSettle.
    static constexpr int kSettleMs = 40;

    // Watches `path` (made absolute against the current directory) and its
    // folder; `changed` runs on this thread's event loop after each change.
    FileWatch(const QString& path, std::function<void()> changed, QObject* parent = nullptr);

    // Whether the folder is watched (the file may not exist yet).
    bool Watching() const;
    const QString& Path() const { return file_; }

private:
    // What tells one file in the folder from another that takes its place.
    struct Identity {
        bool exists = false;
        quint64 device = 0;
        quint64 inode = 0;
        friend bool operator==(const Identity&, const Identity&) = default;
    };
    Identity Current() const;

    // A notice about the file itself, or about the folder.
    void Noticed();
    void FolderNoticed();
    void Rewatch(bool other_file);
    void Report();

    QString file_;
    QString folder_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
    Identity identity_;
    std::function<void()> changed_;
};

}  // namespace winsys::qt

#endif
