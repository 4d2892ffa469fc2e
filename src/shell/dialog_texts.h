#pragma once
// Captions and messages of the window's small dialogs that the core has no words for: the volume list's
// extra buttons, the choice dialogs' confirm buttons and the About box.
#include <string>

namespace korvandel::shell::text {

// The ODS choice confirms with a plain OK; the page-size choice has its own "Open" in the core's texts.
inline constexpr const char* kOk = "OK";
// Beside the version question of a torn header.
inline constexpr const char* kSourceDialectLabel = "SQL dialect:";
inline constexpr const char* kSourceDialectFromFile = "What the file's fields show";
inline constexpr const char* kSourceDialect1 = "1";
inline constexpr const char* kSourceDialect3 = "3";

// "Open database", the volume list of a multi-file database.
inline constexpr const char* kVolumesOk = "Ok";
inline constexpr const char* kMoveUp = "Move up";
inline constexpr const char* kMoveDown = "Move down";
inline constexpr const char* kVolumesHint =
    "The files of the database in volume order; the first one is the primary file.";

// About.
inline constexpr const char* kAboutTitle = "About";
inline constexpr const char* kAboutComments =
    "Reads damaged Firebird and InterBase database files page by page, without a server, shows what they "
    "hold and exports it into a healthy database.";
inline std::string AboutVersion(const std::string& version, const std::string& buildInfo) {
    return "Version " + version + " " + buildInfo;
}
inline std::string AboutToolkit(const std::string& qtVersion) { return "Built with Qt " + qtVersion; }

}  // namespace korvandel::shell::text
