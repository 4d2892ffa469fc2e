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
std::optional<OdsVersion> AskOds(QWidget* parent, OdsVersion current, const DetectedChoice& detected = {});
std::optional<std::uint32_t> AskPageSize(QWidget* parent, std::uint32_t pageSizeRead, bool ask, const DetectedChoice& detected = {});
// "Open database": the volumes of a multi-file database in order; startFolder is where browsing starts.
std::optional<std::vector<std::string>> AskVolumes(QWidget* parent, const std::string& startFolder);
void ShowAbout(QWidget* parent);

}  // namespace korvandel::shell
