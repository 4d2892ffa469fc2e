#pragma once
// The values behind the connect/create dialog ("FB/IB Database") and the rules that fill and check them:
// which client library a source database's ODS points at, the dialect offered, the connection string, and
// when the button may be pressed. The window draws the controls; everything they decide lives here.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace korvandel::fb {

enum class ServerType { External = 0, Integrated3 = 1, Integrated4 = 2, Integrated5 = 3 };
inline constexpr std::array<const char*, 4> kServerTypeNames = {"External server", "Integrated Firebird 3",
                                                                 "Integrated Firebird 4", "Integrated Firebird 5"};

// cbSetFW; None is the empty selection that keeping forced writes leaves.
enum class ForcedWritesChoice { None = -1, Off = 0, On = 1, LeaveAsIs = 2 };
inline constexpr std::array<const char*, 3> kForcedWritesNames = {"Set Forced Writes OFF", "Set Forced Writes ON",
                                                                  "Leave as is..."};

// The client library files of this platform, standing for fbclient.dll and gds32.dll.
inline constexpr const char* kFbClientFile = "libfbclient.so.2";
inline constexpr const char* kGdsClientFile = "libgds.so";

struct ConnectForm {
    bool createMode = false;
    ServerType serverType = ServerType::External;
    std::string serverName = "localhost/3050";   // edServerName
    std::string library;                        // edLibrary
    bool libraryReadOnly = false;               // the integrated servers fix their library
    std::string dbPath;                         // edDBPath
    std::string userName = "SYSDBA";            // edUserName, upper case as typed
    std::string password;                       // edPassword: the setting's default, never stored
    std::string role;                           // edRole
    std::string sqlDialect = "3";               // cbSQLDialect
    std::string characterSet = "NONE";          // cbCharacterSet
    ForcedWritesChoice setFW = ForcedWritesChoice::Off;  // cbSetFW
    std::string collation;                      // edCollation (create only)
    std::string pageSize;                       // cbPageSize (create only); empty: the engine's default
    bool keepForcedWrites = false;              // set by the external-metadata flow

    void SetUserName(const std::string& typed);
};

// The connection character sets the dialog offers (free text is allowed as well).
const std::vector<std::string>& CharacterSetChoices();
inline constexpr std::array<const char*, 6> kPageSizeChoices = {"1024", "2048", "4096", "8192", "16384", "32768"};

// The library an integrated server type uses: the program folder's LIBS/localN/ client when it is there;
// for the Firebird generation this program is linked with, its own client (which embeds that engine).
std::string IntegratedLibrary(const std::string& programFolder, ServerType type);
// Picks the server type and library for a source database of the ODS (major with the Firebird flag).
void PreselectLibrary(ConnectForm& form, const std::string& programFolder, std::uint16_t odsMajor, std::uint16_t odsMinor);
// A server type chosen by hand.
void ChooseServerType(ConnectForm& form, ServerType type, const std::string& programFolder);
// "1" for dialect 0 and 1, "3" for everything else.
std::string DialectChoice(int dialect);

std::string ConnectionString(const ConnectForm& form);
bool CanSubmit(const ConnectForm& form);
// Drawn red: a database file whose existence differs from the mode, a library file that is missing.
bool DatabasePathMismatch(const ConnectForm& form);
bool LibraryMissing(const ConnectForm& form);

// The parts of a connection string the main window's caption shows: the "X:" drive or "\\server\share"
// prefix (empty when there is none) and the file name.
std::string ConnectionDrive(const std::string& connectionString);
std::string ConnectionFileName(const std::string& connectionString);
// The main window's caption and the destination tab's label.
std::string MainCaption(const std::string& appTitle, const std::string& sourceFileName, bool connected,
                        const std::string& connectionString);
std::string DestinationLabel(bool connected, const std::string& connectionString);

}  // namespace korvandel::fb
