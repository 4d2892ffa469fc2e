#pragma once
// Texts of the database file access layer, shared by the code, the front ends and the tests.
#include <cstdint>
#include <string>

namespace korvandel::msg {

inline std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

inline std::string FileNotFound(const std::string& name) { return "File " + Quoted(name) + " is not found!"; }
inline std::string FileSmallerThanPageHeader(const std::string& name) {
    return "File " + Quoted(name) +
           " is damaged! It's size less than SizeOf(TRBasicPage). Remove it from database file list.";
}
inline std::string UnexpectedEof(const std::string& name) {
    return "File " + Quoted(name) + " is damaged! Unexpected EOF reached. Remove it from list.";
}
inline std::string FileOds(std::uint32_t major, std::uint32_t minor, std::uint32_t pageSize) {
    return "File ODS major: " + std::to_string(major) + "; ODS minor: " + std::to_string(minor) +
           "; Page size: " + std::to_string(pageSize);
}
inline std::string OdsMajorSet(std::uint32_t major) { return "Database ODS major set to " + std::to_string(major); }
inline std::string OdsMinorSet(std::uint32_t minor) { return "Database ODS minor set to " + std::to_string(minor); }
inline constexpr const char* kCanceledOds = "You have canceled ODS selection. Open database again.";
inline constexpr const char* kUserCancelOds = "User cancel on select ODS. Opening aborted!";
inline std::string PageSizeSet(std::uint32_t size) { return "Database page size set to " + std::to_string(size); }
inline constexpr const char* kCanceledPageSize = "You have canceled selection of page size. Open database again.";
inline constexpr const char* kUserCancelPageSize = "User cancel on select page size. Opening aborted!";
inline std::string CantOpenDatabaseFile(const std::string& name, const std::string& cause) {
    return "Can't open database file " + Quoted(name) + "\r\n" + cause;
}
inline std::string UnexpectedEofReadingPage(const std::string& name, std::uint32_t page) {
    return "File " + Quoted(name) + " is damaged! Unexpected EOF reached while reading page #" + std::to_string(page);
}
inline std::string CantWritePage(const std::string& name, std::uint32_t page) {
    return "Can't write data to the file " + Quoted(name) + " for page #" + std::to_string(page);
}
inline std::string ErrorOpeningDatabaseFile(const std::string& systemMessage) {
    return "Error while opening database file!\r\n" + systemMessage;
}

// Our own additions: a volume that could only be opened for reading, and writes that do not fit a page.
inline std::string OpenedReadOnly(const std::string& name, const std::string& reason) {
    return "File " + Quoted(name) + " can't be opened for writing (" + reason +
           "). It is opened read-only: it can be read, but nothing can be written to it.";
}
inline std::string VolumeIsReadOnly(const std::string& name) {
    return "File " + Quoted(name) + " is opened read-only.";
}
inline std::string WriteNotOnePage(std::int64_t bufferSize, std::uint32_t pageSize) {
    return "The data to write holds " + std::to_string(bufferSize) + " bytes, not one page of " +
           std::to_string(pageSize) + " bytes.";
}

// The two choices an open may ask for.
inline constexpr const char* kChooseOdsTitle = "Choose ODS";
inline std::string ChooseOdsMessage(const std::string& majorDotMinor) {
    return "ODS version for this database set as " + majorDotMinor + "\r\n" +
           "You can choose desired ODS version from the list below";
}
inline constexpr const char* kSetPageSizeTitle = "Set Page size";
inline std::string PageSizeMarkedMessage(std::uint32_t size) {
    return "It is marked that database has \r\n" + std::to_string(size) + " bytes page-size\r\n" +
           "Confirm this value or choose another one.";
}
inline constexpr const char* kPageSizeManualMessage =
    "It seems that file is not valid database\r\nor header page is corrupted.\r\nPlease enter page size manually!";
inline constexpr const char* kOpenButton = "Open";
inline constexpr const char* kCancelButton = "Cancel";

}  // namespace korvandel::msg
