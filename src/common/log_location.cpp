/*
 * Builds the per-run log path under the user's data folder, falling back from XDG to home to the
 * temporary folder.
 */
#include "log_location.h"

#include <cstdlib>
#include <filesystem>

#include "messages.h"
#include "text_utils.h"

namespace korvandel {

namespace {

std::filesystem::path UserDataFolder() {
    // A relative XDG_DATA_HOME is ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
        return xdg;
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::filesystem::path(home) / ".local" / "share";
    }
    std::error_code ec;
    auto tmp = std::filesystem::temp_directory_path(ec);
    // /tmp when the temporary folder can not be found.
    return ec ? std::filesystem::path("/tmp") : tmp;
}

}  // namespace

std::string DefaultLogFileName(const std::string& programPath, const DateTime& startedAt) {
    std::string program = std::filesystem::path(programPath).stem().string();
    // The program's file name without folder or extension, e.g. /opt/bin/tool.run gives tool; an
    // empty one becomes korvandel.
    if (program.empty()) program = "korvandel";
    const auto path = UserDataFolder() / SafeFileName(program) / msg::kLogFolder / FormatDateStamp(startedAt) /
                      (FormatTimeStamp(startedAt) + msg::kLogExtension);
    return path.string();
}

}  // namespace korvandel
