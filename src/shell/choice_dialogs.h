#pragma once
// The small dialogs the window opens for the core and for itself: the ODS and page-size choices of an
// open, the volume list of a multi-file open, the About box.
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/ods_version.h"
#include "common/ui_services.h"

namespace korvandel::shell {

// Empty when the user cancels. detected: what the file's pages suggest, preselected and named with its
// evidence.
// dialect, when given, shows the source's dialect choice with its value and takes the one chosen (0: what
// the file's fields show).
std::optional<OdsVersion> AskOds(QWidget* parent, OdsVersion current, const DetectedChoice& detected = {},
                                 int* dialect = nullptr);
std::optional<std::uint32_t> AskPageSize(QWidget* parent, std::uint32_t pageSizeRead, bool ask, const DetectedChoice& detected = {});
// "Open database": the volumes of a multi-file database in order; startFolder is where browsing starts.
std::optional<std::vector<std::string>> AskVolumes(QWidget* parent, const std::string& startFolder);

// What the About box shows, as the build describes the program; a part the build leaves empty is not shown,
// and the application's title stands for a product name it does not give.
struct AboutInfo {
    std::string productName;
    std::string version;
    std::string versionInfo;  // the build: its configuration, system and processor
    std::string copyright;
    std::string comments;
};
// The description this build was made with.
AboutInfo BuiltAboutInfo();
void ShowAbout(QWidget* parent, const AboutInfo& info);
void ShowAbout(QWidget* parent);

}  // namespace korvandel::shell
