#pragma once
// Where saved metadata folders are found: the dated snapshots the monitoring agent keeps of the databases
// it watches (its "aconfig.ini" beside the program names them), and the list of folders a user can pick
// one from.
#include <optional>
#include <string>
#include <vector>

#include "common/date_time.h"

namespace korvandel {

inline constexpr const char* kAgentConfigFile = "aconfig.ini";
// This platform's stand-in for the all-users desktop folder + "SkelvaultAgent\": where the agent writes
// when its configuration names no root.
inline constexpr const char* kAgentDefaultRoot = "/var/lib/SkelvaultAgent/";
// More than any hand-written configuration holds; what lies beyond is not read.
inline constexpr std::size_t kAgentConfigLimit = 1 << 20;

struct AgentDatabase {
    std::string serverName;
    std::string dbName;
};

struct AgentConfig {
    std::string root;  // with a trailing separator
    std::vector<AgentDatabase> databases;
};

// The agent's configuration file; nothing when it can not be read.
std::optional<AgentConfig> ReadAgentConfig(const std::string& iniFile);
// The folder of one watched database's snapshots.
std::string AgentMetadataFolder(const AgentConfig& config, const AgentDatabase& database);
// Every snapshot folder of every watched database, each database's in name order; none without the file.
std::vector<std::string> AgentSnapshotFolders(const std::string& programFolder);

// The name of a folder made for metadata taken at that moment: "2024.05.17_09h05m03s".
std::string DatedFolderName(const DateTime& t);

// One folder of the "Found Backuped Metadata" list.
struct MetadataSnapshot {
    std::string database;  // what its "database.txt" holds
    DateTime written;      // the folder's last change
    std::string folder;
};
// "YYYY-MM-DD HH:MM:SS".
std::string SnapshotTimeText(const DateTime& t);

// The folders a user may attach, kept in the order of their database names.
class MetadataSnapshotList {
public:
    // Lists the folder when it holds "database.txt" and is not listed yet (paths compared ignoring
    // letter case). True when it was added.
    bool Add(const std::string& folder);
    // The row of the folder, by the same comparison; -1 when it is not listed.
    int IndexOf(const std::string& folder) const;
    const std::vector<MetadataSnapshot>& Rows() const { return rows_; }

private:
    std::vector<MetadataSnapshot> rows_;
};

}  // namespace korvandel
