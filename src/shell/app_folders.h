#pragma once
// The places the desktop program keeps things outside the user's own files: the run's log file, the
// marker that tells other programs it runs, and the private folder blob previews are saved in.
#include <QLockFile>
#include <QString>
#include <memory>
#include <string>

#include "common/date_time.h"

namespace korvandel::shell {

// The log file of a run started at startedAt: <data folder>/<program>/Reduvozor Logs/<date>/<time>.LOG.
std::string RunLogFileName(const std::string& programPath, const DateTime& startedAt);

// The user's folder for things that last only while the user is logged in: $XDG_RUNTIME_DIR when the
// session has one, else the user's cache folder. Never a fixed name in the shared temporary folder.
QString UserRuntimeFolder();

// A folder only the user may enter (0700), made with its parents when missing. False when it can not be
// made, is not a folder, belongs to someone else or can not be made private.
bool MakePrivateFolder(const QString& folder);

// The marker that this program runs: a lock file in the user's runtime folder. The program runs on
// whether or not it got the lock (another instance may hold it) and keeps it until it ends.
class InstanceMarker {
public:
    explicit InstanceMarker(const QString& folder = UserRuntimeFolder());
    bool Owned() const { return owned_; }
    QString FileName() const { return fileName_; }

private:
    QString fileName_;
    std::unique_ptr<QLockFile> lock_;
    bool owned_ = false;
};

// The blob temp folder: "Extracted_BLOB" in a private folder of the program under the user's runtime
// folder. Empty when it could not be made private.
QString DefaultBlobTempFolder();
// Creates folder privately and returns it, or empty when that fails.
QString PrepareBlobTempFolder(const QString& folder);
// Removes the files named "BLOB*" (as the Windows pattern "BLOB*.*" matches, any case) from folder,
// files only, silently: to the desktop's trash when toTrash is set and that works, else deleted.
// Returns how many went.
int EmptyBlobTempFolder(const QString& folder, bool toTrash);

}  // namespace korvandel::shell
