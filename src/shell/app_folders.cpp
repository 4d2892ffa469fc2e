#include "app_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/stat.h>
#include <unistd.h>

#include "common/log_location.h"

namespace korvandel::shell {

namespace {
constexpr const char* kMarkerName = "SkelvaultExtractorMutex.lock";
constexpr const char* kBlobFolderName = "Extracted_BLOB";
constexpr const char* kProgramFolder = "Tarnwidge-Korvandel3";
}  // namespace

std::string RunLogFileName(const std::string& programPath, const DateTime& startedAt) {
    return DefaultLogFileName(programPath, startedAt);
}

QString UserRuntimeFolder() {
    // Qt would invent /tmp/runtime-<user> without $XDG_RUNTIME_DIR; the cache folder is ours instead.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && QFileInfo(runtime).isAbsolute()) return runtime;
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

bool MakePrivateFolder(const QString& folder) {
    if (folder.isEmpty() || !QDir().mkpath(folder)) return false;
    const QByteArray path = QFile::encodeName(folder);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    if ((st.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0) return false;
    return true;
}

InstanceMarker::InstanceMarker(const QString& folder) {
    if (folder.isEmpty() || !QDir().mkpath(folder)) return;
    fileName_ = QDir(folder).filePath(kMarkerName);
    lock_ = std::make_unique<QLockFile>(fileName_);
    // The lock lives as long as the program; it must never be taken for stale while we run.
    lock_->setStaleLockTime(0);
    owned_ = lock_->tryLock(0);
}

QString DefaultBlobTempFolder() {
    const QString base = UserRuntimeFolder();
    if (base.isEmpty()) return {};
    return QDir(base).filePath(QString(kProgramFolder) + "/" + kBlobFolderName);
}

QString PrepareBlobTempFolder(const QString& folder) {
    if (folder.isEmpty()) return {};
    // Both the program's folder and the blob folder itself are private: what a blob holds is the user's data.
    const QString parent = QFileInfo(folder).absolutePath();
    if (!MakePrivateFolder(parent) || !MakePrivateFolder(folder)) return {};
    return folder;
}

int EmptyBlobTempFolder(const QString& folder, bool toTrash) {
    if (folder.isEmpty()) return 0;
    QDir dir(folder);
    if (!dir.exists()) return 0;
    int removed = 0;
    const auto entries = dir.entryInfoList({"BLOB*"}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        if ((toTrash && QFile::moveToTrash(path)) || QFile::remove(path)) ++removed;
    }
    return removed;
}

}  // namespace korvandel::shell
