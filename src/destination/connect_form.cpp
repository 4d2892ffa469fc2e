/*
 * Holds the rules behind the connect dialog's values. The server type and client library come
 * either from the source's ODS or from a manual choice. Integrated types resolve to a client under
 * the program folder or to the linked client. The remaining functions derive the connection
 * string, the submit and red-field checks, and the captions. ChooseServerType is the one place
 * where the type, the read-only flag and the library change together.
 */
#include "connect_form.h"

#include <firebird/Interface.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "common/text_utils.h"
#include "destination/client_library.h"
#include "destination/messages.h"

namespace korvandel::fb {

namespace {
// Set in flagged ODS majors and masked off before the number names a folder.
constexpr std::uint16_t kFirebirdFlag = 0x8000;

bool FileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

std::string Join(const std::string& folder, const std::string& rest) {
    return (std::filesystem::path(folder) / rest).string();
}

// The Firebird major version of the linked client.
int LinkedClientMajor() {
    const unsigned version = ClientLibrary::Linked()->Master()->getUtilInterface()->getClientVersion();
    // The client version keeps the major in its upper byte, so 0x0401 gives 4.
    return static_cast<int>(version >> 8);
}

ServerType LinkedIntegrated() {
    switch (LinkedClientMajor()) {
        case 4: return ServerType::Integrated4;
        case 5: return ServerType::Integrated5;
        // Any major other than 4 or 5 falls back to the Firebird 3 type.
        default: return ServerType::Integrated3;
    }
}
}  // namespace

void ConnectForm::SetUserName(const std::string& typed) {
    userName = typed;
    std::transform(userName.begin(), userName.end(), userName.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
}

const std::vector<std::string>& CharacterSetChoices() {
    // Built once, on first call; the order is the order of the dialog's list.
    static const std::vector<std::string> sets = [] {
        std::vector<std::string> v = {"ASCII", "BIG_5", "CP943C", "CYRL"};
        for (const char* dos : {"437", "737", "775", "850", "852", "857", "858", "860", "861", "863", "865", "866", "869"})
            v.push_back(std::string("DOS") + dos);
        v.insert(v.end(), {"EUCJ_0208", "GB_2312"});
        for (int i = 1; i <= 9; ++i) v.push_back("ISO8859_" + std::to_string(i));
        v.insert(v.end(), {"ISO8859_13", "KOI8R", "KOI8U", "KSC_5601", "NEXT", "NONE", "OCTETS", "SJIS_0208", "TIS620",
                           "UNICODE_FSS", "UTF8"});
        for (int i = 1250; i <= 1258; ++i) v.push_back("WIN" + std::to_string(i));
        return v;
    }();
    return sets;
}

std::string IntegratedLibrary(const std::string& programFolder, ServerType type) {
    // Integrated4 (2) gives 4, so the folder is LIBS/local4.
    const int generation = static_cast<int>(type) + 2;  // Integrated3 is 1
    const std::string own = Join(programFolder, "LIBS/local" + std::to_string(generation) + "/" + kFbClientFile);
    // The folder's own client wins when present. Without it, only the linked generation falls back
    // to the linked client; any other generation keeps the missing path, which LibraryMissing then
    // reports.
    if (FileExists(own) || LinkedClientMajor() != generation) return own;
    return LinkedClientPath();
}

void ChooseServerType(ConnectForm& form, ServerType type, const std::string& programFolder) {
    form.serverType = type;
    // Only the external type lets the library be edited, and it keeps whatever library the form
    // already had.
    form.libraryReadOnly = type != ServerType::External;
    if (type != ServerType::External) form.library = IntegratedLibrary(programFolder, type);
}

void PreselectLibrary(ConnectForm& form, const std::string& programFolder, std::uint16_t major, std::uint16_t minor) {
    // Flagged ODS 12.0, 13.0 and 13.1 map to the integrated Firebird 3, 4 and 5 types.
    if (major == (kFirebirdFlag | 12) && minor == 0) return ChooseServerType(form, ServerType::Integrated3, programFolder);
    if (major == (kFirebirdFlag | 13) && minor == 0) return ChooseServerType(form, ServerType::Integrated4, programFolder);
    if (major == (kFirebirdFlag | 13) && minor == 1) return ChooseServerType(form, ServerType::Integrated5, programFolder);
    // No source yet (the wizard asks for the destination first): the engine this program carries, which
    // needs no server.
    if (major == 0 && minor == 0) return ChooseServerType(form, LinkedIntegrated(), programFolder);
    ChooseServerType(form, ServerType::External, programFolder);
    // A flagged major loses its flag, so a flagged 11 with minor 2 gives LIBS/11.2/; an unflagged
    // major is used as it is.
    const unsigned n = major >= (kFirebirdFlag | 11) ? major & ~kFirebirdFlag : major;
    // The fbclient file is chosen for unflagged 10 with a minor above 0 and for flagged majors
    // from 11 on; everything else gets the gds file name.
    const bool fbclient = (major == 10 && minor > 0) || major >= (kFirebirdFlag | 11);
    const std::string candidate = Join(programFolder, "LIBS/" + std::to_string(n) + "." + std::to_string(minor) + "/" +
                                                          (fbclient ? kFbClientFile : kGdsClientFile));
    if (FileExists(candidate)) form.library = candidate;
}

std::string DialectChoice(int dialect) { return dialect == 0 || dialect == 1 ? "1" : "3"; }

std::string ConnectionString(const ConnectForm& form) {
    // Only external servers prefix the server name, so localhost/3050 and /db/a.fdb give
    // localhost/3050:/db/a.fdb.
    if (form.serverType == ServerType::External) return TrimControl(form.serverName) + ":" + form.dbPath;
    return form.dbPath;
}

bool CanSubmit(const ConnectForm& form) { return !TrimControl(form.dbPath).empty() && !TrimControl(form.library).empty(); }

// True when the file exists in create mode, or is absent when opening.
bool DatabasePathMismatch(const ConnectForm& form) { return FileExists(TrimControl(form.dbPath)) == form.createMode; }

bool LibraryMissing(const ConnectForm& form) { return !FileExists(TrimControl(form.library)); }

std::string ConnectionDrive(const std::string& s) {
    if (s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':') return s.substr(0, 2);
    if (s.rfind("\\\\", 0) == 0) {
        // \\server\share
        const std::size_t server = s.find('\\', 2);
        // A UNC prefix with no share is returned whole. With a share, everything before the next
        // backslash is kept, so \\srv\data\x.fdb gives \\srv\data.
        if (server == std::string::npos) return s;
        const std::size_t share = s.find('\\', server + 1);
        return s.substr(0, share);
    }
    return {};
}

std::string ConnectionFileName(const std::string& s) {
    // Cuts after the last slash, backslash or colon, so srv:/db/a.fdb gives a.fdb.
    const std::size_t cut = s.find_last_of("/\\:");
    return cut == std::string::npos ? s : s.substr(cut + 1);
}

std::string MainCaption(const std::string& appTitle, const std::string& sourceFileName, bool connected,
                        const std::string& connectionString) {
    if (sourceFileName.empty()) return appTitle;
    std::string caption = "Source: \"" + sourceFileName + "\" ";
    if (!connected) return caption + msg::kNoDestinationCaption;
    return caption + "Destination: \"" + ConnectionDrive(connectionString) + "/.../" +
           ConnectionFileName(connectionString) + "\"";
}

std::string DestinationLabel(bool connected, const std::string& connectionString) {
    return connected ? connectionString : msg::kNoDestination;
}

}  // namespace korvandel::fb
