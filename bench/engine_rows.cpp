/*
 * Asks isql-fb for a table's relation id and row count. The table name is checked first, then a
 * two-query script is written to a temporary file and run through isql-fb with its output
 * captured. The relation id and row count are then read from that output. ScriptFile deletes the
 * file when destroyed, so it stays alive until isql-fb has finished.
 */
#include "engine_rows.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "child_process.h"

namespace korvandel::bench {

namespace {

bool PlainIdentifier(const std::string& name) {
    // Allows an upper-case letter followed by upper-case letters, digits or underscores, up to 63
    // characters, so the name can go into the SQL text without quoting.
    if (name.empty() || name.size() > 63 || name[0] < 'A' || name[0] > 'Z') return false;
    for (const char c : name) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

// The script goes through a file: the child shares our stdin, which may be a terminal.
class ScriptFile {
public:
    explicit ScriptFile(const std::string& text) {
        const char* tmp = std::getenv("TMPDIR");
        // mkstemp replaces the six X's in place, which is why the path is built in a writable
        // std::string.
        path_ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/korvandel-rows.XXXXXX";
        const int fd = ::mkstemp(path_.data());
        if (fd < 0) throw std::runtime_error("cannot create " + path_ + ": " + std::strerror(errno));
        // Only one write is made, so a short write counts as failure, and the file is then removed
        // before throwing.
        const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        if (!written) {
            ::unlink(path_.c_str());
            throw std::runtime_error("cannot write " + path_);
        }
    }
    ~ScriptFile() { ::unlink(path_.c_str()); }
    ScriptFile(const ScriptFile&) = delete;
    ScriptFile& operator=(const ScriptFile&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The number after "name" on its own line of SET LIST output; -1 when there is no such line.
std::int64_t ListedValue(const std::string& output, const std::string& name) {
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key;
        std::int64_t value = -1;
        // A line like "RELATION_ID 128" gives 128; a line whose second word is not a number fails
        // the extraction and is skipped.
        if (words >> key >> value && key == name) return value;
    }
    return -1;
}

}  // namespace

EngineTableFacts AskEngineAbout(const std::string& database, const std::string& table) {
    if (!PlainIdentifier(table)) throw std::runtime_error("not a plain table name: " + table);
    // SET LIST ON prints each column as a name followed by its value on its own line, which is the
    // form ListedValue reads.
    const ScriptFile script("SET LIST ON;\n"
                            "SELECT RDB$RELATION_ID AS RELATION_ID FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '" +
                            table + "';\nSELECT COUNT(*) AS TABLE_ROWS FROM " + table + ";\n");
    const std::string output = RunCapturingOutput({"isql-fb", "-q", "-b", "-i", script.Path(), database});
    EngineTableFacts facts;
    const std::int64_t relationId = ListedValue(output, "RELATION_ID");
    facts.rows = ListedValue(output, "TABLE_ROWS");
    // A missing line leaves -1, so a missing value and an out-of-range id are both refused, and
    // the full output goes into the message.
    if (relationId < 0 || relationId > 0xFFFF || facts.rows < 0) {
        throw std::runtime_error("isql-fb did not give the relation id and row count of " + table + ":\n" + output);
    }
    facts.relationId = static_cast<int>(relationId);
    return facts;
}

}  // namespace korvandel::bench
