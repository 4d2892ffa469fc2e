/*
 * Finds and lists metadata snapshot folders. ReadAgentConfig reads a size-capped INI file into an
 * output root and numbered DB entries, and AgentSnapshotFolders lists the subfolders under each
 * entry's Metadata folder. MetadataSnapshotList::Add accepts a folder holding a readable
 * database.txt, keeps rows sorted by database name, and treats folders as equal when their
 * normalized paths match ignoring case.
 */
#include "metadata/metadata_snapshots.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <utility>

#include "common/text_utils.h"
#include "metadata/messages.h"
#include "metadata/metadata_folder.h"

namespace korvandel {

namespace fs = std::filesystem;

namespace {

// A database name is a path; a "database.txt" longer than this is not one and is cut.
constexpr std::size_t kDatabaseNameLimit = 64 * 1024;

// At most limit bytes of the file; nothing when it can not be opened.
std::optional<std::string> ReadHead(const std::string& file, std::size_t limit) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // An empty file gives an empty string, not nullopt; anything past limit bytes is dropped.
    std::string text(limit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(limit));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// The sections of an INI file as the Windows profile functions read them: names and keys in any letter
// case, the first of two equal ones wins, a value loses its blanks and one pair of enclosing quotes.
class IniText {
public:
    explicit IniText(std::string_view text) {
        // A UTF-8 byte order mark is dropped first.
        if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        while (!text.empty()) {
            const std::size_t end = text.find('\n');
            const std::string line = TrimControl(text.substr(0, end));
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            if (line.empty() || line.front() == ';') continue;
            if (line.front() == '[') {
                const std::size_t close = line.find(']');
                // The name runs from '[' to the first ']', or to the line end without one; a
                // repeated name adds a section Find never reaches.
                sections_.push_back({TrimControl(std::string_view(line).substr(1, close == std::string::npos ? std::string::npos : close - 1)), {}});
                continue;
            }
            const std::size_t equals = line.find('=');
            // Lines without '=' and keys before any section are ignored.
            if (equals == std::string::npos || sections_.empty()) continue;
            std::string value = TrimControl(std::string_view(line).substr(equals + 1));
            // Only a matching pair is removed, so "abc" becomes abc but "abc' stays as it is.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
                value = value.substr(1, value.size() - 2);
            }
            sections_.back().keys.emplace_back(TrimControl(std::string_view(line).substr(0, equals)), std::move(value));
        }
    }

    bool HasSection(std::string_view name) const { return Find(name) != nullptr; }

    std::string Value(std::string_view section, std::string_view key) const {
        const Section* found = Find(section);
        // A missing section or key gives an empty string, just like a key set to nothing.
        if (!found) return {};
        for (const auto& [k, v] : found->keys) {
            if (EqualsIgnoringCase(k, key)) return v;
        }
        return {};
    }

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> keys;
    };
    const Section* Find(std::string_view name) const {
        for (const Section& s : sections_) {
            if (EqualsIgnoringCase(s.name, name)) return &s;
        }
        return nullptr;
    }
    std::vector<Section> sections_;
};

// The same folder however it was written: no trailing separator, no "." or ".." steps.
std::string Normalized(const std::string& folder) {
    std::string path = fs::path(folder).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

DateTime LocalTime(fs::file_time_type when) {
    using namespace std::chrono;
    const std::time_t secs = system_clock::to_time_t(time_point_cast<system_clock::duration>(file_clock::to_sys(when)));
    std::tm local{};
    localtime_r(&secs, &local);
    // tm counts years from 1900 and months from 0; the last field is left 0.
    return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, 0};
}

// Names equal after ASCII uppercasing count as equal for sorting.
bool DatabaseBefore(const std::string& a, const std::string& b) { return ToUpperAscii(a) < ToUpperAscii(b); }

}  // namespace

std::optional<AgentConfig> ReadAgentConfig(const std::string& iniFile) {
    const std::optional<std::string> text = ReadHead(iniFile, kAgentConfigLimit);
    if (!text) return std::nullopt;
    const IniText ini(*text);
    AgentConfig config;
    config.root = ini.Value("SERVICE", "SVOutputRootDir");
    // An empty or absent SVOutputRootDir falls back to kAgentDefaultRoot; a non-empty root gains a
    // trailing separator.
    if (config.root.empty()) config.root = kAgentDefaultRoot;
    config.root = FolderPath(config.root);
    // Every section is a line of the file: the count is bounded by what was read.
    for (int n = 1; ini.HasSection("DB" + std::to_string(n)); ++n) {
        // With DB1 and DB3 only DB1 is read, as the loop stops at the first missing number.
        const std::string section = "DB" + std::to_string(n);
        config.databases.push_back({ini.Value(section, "ServerName"), ini.Value(section, "DBName")});
    }
    return config;
}

std::string AgentMetadataFolder(const AgentConfig& config, const AgentDatabase& database) {
    return config.root + SafeFileName(database.serverName) + "/" + SafeFileName(database.dbName) + "/Metadata/";
}

std::vector<std::string> AgentSnapshotFolders(const std::string& programFolder) {
    const std::optional<AgentConfig> config = ReadAgentConfig(FolderPath(programFolder) + kAgentConfigFile);
    std::vector<std::string> folders;
    if (!config) return folders;
    for (const AgentDatabase& database : config->databases) {
        const std::string base = AgentMetadataFolder(*config, database);
        std::vector<std::string> names;
        std::error_code ec;
        // An unlistable folder gives no entries; an entry whose kind can not be read is skipped.
        for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code kind;
            if (it->is_directory(kind)) names.push_back(it->path().filename().string());
        }
        // Names are sorted within each database only; databases keep their INI order.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) folders.push_back(base + name);
    }
    return folders;
}

std::string DatedFolderName(const DateTime& t) {
    char text[64];
    // Zero padding to 4 and 2 digits keeps names of this pattern sorting in time order.
    std::snprintf(text, sizeof text, "%4.4d.%2.2d.%2.2d_%2.2dh%2.2dm%2.2ds", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

std::string SnapshotTimeText(const DateTime& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return text;
}

bool MetadataSnapshotList::Add(const std::string& folder) {
    // Empty folders, and ones IndexOf already finds in any spelling, are rejected.
    if (folder.empty() || IndexOf(folder) >= 0) return false;
    const std::string nameFile = FolderPath(folder) + msg::kDatabaseTxt;
    std::error_code ec;
    if (!fs::is_regular_file(nameFile, ec)) return false;
    const std::optional<std::string> database = ReadHead(nameFile, kDatabaseNameLimit);
    if (!database) return false;
    // The time is the folder's last write time, not the file's; if unreadable a default DateTime
    // is stored.
    const fs::file_time_type written = fs::last_write_time(folder, ec);
    MetadataSnapshot row{TrimControl(*database), ec ? DateTime{} : LocalTime(written), folder};
    // upper_bound puts the row after any equal name, so equal names keep their insertion order.
    const auto at = std::upper_bound(rows_.begin(), rows_.end(), row,
                                     [](const MetadataSnapshot& a, const MetadataSnapshot& b) { return DatabaseBefore(a.database, b.database); });
    rows_.insert(at, std::move(row));
    return true;
}

int MetadataSnapshotList::IndexOf(const std::string& folder) const {
    const std::string wanted = Normalized(folder);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (EqualsIgnoringCase(Normalized(rows_[i].folder), wanted)) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace korvandel
