#include "ui/winsys/qt/file_watch.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace winsys::qt {

FileWatch::FileWatch(const QString& path, std::function<void()> changed, QObject* parent)
    : QObject(parent), changed_(std::move(changed)) {
    const QFileInfo info(QDir::current(), path);
    file_ = info.absoluteFilePath();
    folder_ = info.absolutePath();
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, &FileWatch::Report);
    // Writes to the file arrive as file notices; its creation, removal and
    // replacement by a rename as notices about the folder.
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &FileWatch::Noticed);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &FileWatch::FolderNoticed);
    watcher_.addPath(folder_);
    identity_ = Current();
    Rewatch(false);
}

bool FileWatch::Watching() const { return watcher_.directories().contains(folder_); }

FileWatch::Identity FileWatch::Current() const {
    struct stat st {};
    const QByteArray name = QFile::encodeName(file_);
    if (::stat(name.constData(), &st) != 0) return {};
    return {true, static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino)};
}

void FileWatch::Rewatch(bool other_file) {
    // A watch on a file follows the file, not its name: when another file
    // has taken the name (a rename over it, or removal and creation) the
    // watch moves to it, and a file that has come back is watched again.
    const bool watched = watcher_.files().contains(file_);
    if (watched && other_file) watcher_.removePath(file_);
    if (identity_.exists && (!watched || other_file)) watcher_.addPath(file_);
}

void FileWatch::Noticed() {
    const Identity now = Current();
    const bool other_file = now != identity_;
    identity_ = now;
    Rewatch(other_file);
    if (!settle_.isActive()) settle_.start();
}

void FileWatch::FolderNoticed() {
    // Other files of the folder come and go without concerning us: only a
    // different file under our name (or none) is a change.
    if (Current() == identity_ && (!identity_.exists || watcher_.files().contains(file_))) return;
    Noticed();
}

void FileWatch::Report() {
    if (changed_) changed_();
}

}  // namespace winsys::qt
