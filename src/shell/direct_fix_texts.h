#pragma once
// Captions and messages of the window's in-place diagnose and repair: the "Direct" menu, the DirectFix
// page, and the boxes that end a repair or take it back. The log lines, the confirmation and the texts of
// the log's file output are the core's (repair/messages.h).
#include <cstddef>
#include <string>

namespace korvandel::shell::text {

// --- actions and the page --------------------------------------------------------------------------------
inline constexpr const char* kMenuDirect = "Direct";
inline constexpr const char* kDirectDiagnose = "&Direct Diagnose";
inline constexpr const char* kDirectDiagnoseTool = "D&irect Diagnose";
inline constexpr const char* kDirectFix = "D&irect Fix";
inline constexpr const char* kDirectFixTool = "Di&rect Fix";
inline constexpr const char* kUndoRepair = "Undo last repair";
inline constexpr const char* kDirectFixPage = "DirectFix";
inline constexpr const char* kSaveLogExtension = ".txt";

// --- nbackup ----------------------------------------------------------------------------------------------
inline constexpr const char* kMenuNbackup = "Nbackup merge";
inline constexpr const char* kMergeDelta = "Merge delta file";
inline constexpr const char* kFixupHeader = "Fixup header";
inline constexpr const char* kDeltaFilter = "Delta files|*.delta|All files|*.*";
inline constexpr const char* kDeltaExtension = ".delta";
inline constexpr const char* kMergeAnyway = "\n\nMerge anyway?";

// --- the end of a repair -----------------------------------------------------------------------------------
inline std::string RepairDone(std::size_t pages, const std::string& undoFile) {
    return "Direct Fix changed " + std::to_string(pages) + " page(s) of the database.\n\nThe pages as they were before "
           "are kept in \"" + undoFile + "\": \"Undo last repair\" puts them back.\n\nThe database was opened again.";
}
inline std::string RepairPartlyWritten(const std::string& why, const std::string& undoFile) {
    return "The repaired pages could not all be written: " + why + "\n\nThe pages as they were before are kept in \"" +
           undoFile + "\": \"Undo last repair\" puts them back.";
}

// --- taking a repair back ----------------------------------------------------------------------------------
inline std::string UndoQuestion(std::size_t pages, const std::string& undoFile, std::size_t changedSince) {
    std::string text = "Undo last repair puts " + std::to_string(pages) + " page(s) of the database back as they were "
                       "before it, from \"" + undoFile + "\", and removes that file.";
    if (changedSince > 0) {
        text += "\n\n" + std::to_string(changedSince) + " of these page(s) changed after the repair: their later "
                "contents are lost as well.";
    }
    return text + "\n\nThe database is closed meanwhile and opened again afterwards. Continue?";
}
// The DirectFix page's line after an undo: the repair it shows no longer holds, nor its undo file.
inline std::string RepairTakenBack(std::size_t pages, const std::string& undoFile) {
    return "--!-! -- Undo last repair restored " + std::to_string(pages) + " page(s) from \"" + undoFile +
           "\", which is removed: the repair above was taken back.";
}
inline std::string UndoDone(std::size_t pages) {
    return "Undo last repair restored " + std::to_string(pages) + " page(s). The database was opened again.";
}

}  // namespace korvandel::shell::text
