/*
 * Reads a live database's system tables through one transaction and writes a metadata folder from
 * them: the database name, one file per stored format descriptor, an XML file, and a script that
 * sets each generator to its current value. The XML file's root attributes are the version, path,
 * character set, dialect and page size, and it lists relations, fields and generators. Extract
 * runs every step in a fixed order. Most queries are caught one by one: the failure is logged, or
 * logged and shown through ReportItem, and the rest goes on. A failure to read the page size, or
 * to write the folder's files, ends the run as a KorvandelError. The XML and the script are
 * written only after every query has run, and the transaction is committed last.
 */
#include "live_metadata.h"

#include <charconv>
#include <filesystem>
#include <set>
#include <vector>

#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/logger.h"
#include "common/text_utils.h"
#include "common/ui_services.h"
#include "destination/fb_client.h"
#include "export/messages.h"
#include "metadata/external_metadata.h"
#include "metadata/messages.h"
#include "metadata/metadata_folder.h"
#include "metadata/sql_names.h"

namespace korvandel {

namespace fs = std::filesystem;

namespace {

// Takes a NULL column as 0. Otherwise the text, after TrimControl, is parsed as a signed 64-bit
// number from its start: "12abc" gives 12, and text with no leading digits leaves value at 0.
std::int64_t Number(const fb::ColumnValue& v) {
    std::int64_t value = 0;
    if (v.null) return 0;
    const std::string text = TrimControl(v.text);
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Ids, positions, types and lengths from the system tables are read through this narrowing.
int Int(const fb::ColumnValue& v) { return static_cast<int>(Number(v)); }

// Runs a select and hands each row to take.
template <class Take>
void EachRow(fb::Transaction& transaction, const char* sql, Take take) {
    // An exception from Open, Fetch or take goes straight to the caller, whose catch decides
    // whether the step is skipped or ends the extraction.
    fb::Statement statement(transaction, sql);
    statement.Open();
    while (statement.Fetch()) take(statement.Row());
    statement.Close();
}

// The class label put in messages: "EFBError" for the client library's errors and "Exception" for
// everything else.
const char* ClassOf(const std::exception& e) {
    return dynamic_cast<const fb::ClientError*>(&e) ? "EFBError" : "Exception";
}

}  // namespace

TDBMDExtractor::TDBMDExtractor(std::string folder, std::string databaseName, fb::Transaction& transaction, UiServices& ui,
                               TLogger2& log)
    : folder_(FolderPath(std::move(folder))), name_(std::move(databaseName)), transaction_(transaction), ui_(ui), log_(log) {}

// Used for failures that skip one item; it logs the message as an error and also shows it in a box
// under the application title.
void TDBMDExtractor::ReportItem(const std::string& message) {
    log_.Error(message);
    ui_.ErrorBox(msg::LiveErrorBox(message), msg::kAppTitle);
}

// Counts only the generators that got a SET GENERATOR line. With three generators, one skipped as
// not regular in dialect 1 and one whose value is NULL, it returns 1.
std::size_t TDBMDExtractor::Extract() {
    std::size_t generatorsWritten = 0;
    try {
        // These two steps are outside the item catches, so a failure here ends the whole run.
        WriteDatabaseName(folder_, name_);
        const std::string formats = folder_ + msg::kFormatsFolder + "/";
        fs::create_directories(formats);

        try {
            EachRow(transaction_, msg::kLiveFormatsSql, [&](const std::vector<fb::ColumnValue>& row) {
                // A row with fewer than three columns, or a NULL or empty descriptor, writes no
                // file.
                if (row.size() < 3 || row[2].null || row[2].text.empty()) return;
                WriteFileAtomically(formats + FormatFileName(Int(row[0]), Int(row[1])), row[2].text);
            });
        } catch (const std::exception& e) {
            // Format files written before the failure stay in the folder.
            ReportItem(msg::LiveFormatsError(name_, ClassOf(e), e.what()));
        }

        fb::Connection& connection = transaction_.Owner();
        int pageSize = 0;
        try {
            pageSize = connection.PageSize();
        } catch (const std::exception& e) {
            throw KorvandelError(msg::LivePageSizeError(ClassOf(e), e.what()));
        }
        // The database's own character set and dialect: the connection's may be another (the window
        // attaches with NONE), and these are what later answer for the damaged copy.
        std::string charset;
        try {
            EachRow(transaction_, msg::kLiveDatabaseSql, [&](const std::vector<fb::ColumnValue>& row) {
                if (!row.empty() && !row[0].null) charset = TrimControl(row[0].text);
            });
        } catch (const std::exception& e) {
            log_.Error(e.what());
        }
        if (charset.empty()) charset = connection.Params().charset;
        // Any connection dialect other than 1 counts as 3, so dialect 2 gives 3. This value
        // decides how generator names are written below.
        const int connectionDialect = connection.Params().dialect == 1 ? 1 : 3;
        int databaseDialect = connectionDialect;
        try {
            databaseDialect = connection.DatabaseDialect();
        } catch (const std::exception& e) {
            log_.Error(e.what());
        }

        MetadataXmlWriter xml;
        xml.RootAttribute("Ver", msg::kMetadataVersion);
        xml.RootAttribute("Path", name_);
        xml.RootAttribute("CharSet", charset);
        xml.RootAttribute("SQLDialect", std::to_string(databaseDialect));
        xml.RootAttribute("PageSize", std::to_string(pageSize));

        try {
            EachRow(transaction_, msg::kLiveRelationsSql, [&](const std::vector<fb::ColumnValue>& row) {
                const std::string name = row.size() > 1 ? TrimControl(row[1].text) : std::string();
                if (!name.empty()) xml.AddRelation(Int(row[0]), name);
            });
        } catch (const std::exception& e) {
            ReportItem(msg::LiveItemError(name_, "rdb$relation", ClassOf(e), e.what()));
        }
        try {
            // Keyed by (relation id, field id). If the computed query fails, it is only logged and
            // every field is stored as not computed.
            std::set<std::pair<int, int>> computed;
            try {
                EachRow(transaction_, msg::kLiveComputedSql, [&](const std::vector<fb::ColumnValue>& row) {
                    if (row.size() >= 2) computed.emplace(Int(row[0]), Int(row[1]));
                });
            } catch (const std::exception& e) {
                log_.Error(e.what());
            }
            EachRow(transaction_, msg::kLiveFieldsSql, [&](const std::vector<fb::ColumnValue>& row) {
                // Field arguments follow the query's column order: relation id, field id, name,
                // position, type, length, scale, sub type, and then the computed flag.
                if (row.size() < 8) return;
                const std::string name = TrimControl(row[2].text);
                if (name.empty()) return;
                xml.AddField({Int(row[0]), Int(row[1]), name, Int(row[3]), Int(row[4]), Int(row[5]), Int(row[6]), Int(row[7]),
                              computed.count({Int(row[0]), Int(row[1])}) > 0});
            });
        } catch (const std::exception& e) {
            ReportItem(msg::LiveItemError(name_, "relation-fields", ClassOf(e), e.what()));
        }
        std::vector<std::string> generators;
        try {
            EachRow(transaction_, msg::kLiveGeneratorsSql, [&](const std::vector<fb::ColumnValue>& row) {
                const std::string name = row.size() > 1 ? TrimControl(row[1].text) : std::string();
                if (name.empty()) return;
                xml.AddGenerator(Number(row[0]), name);
                generators.push_back(name);
            });
        } catch (const std::exception& e) {
            ReportItem(msg::LiveItemError(name_, "rdb$generators", ClassOf(e), e.what()));
        }

        // A name reaches the statement text only as an identifier the parser reads as that name: quoted
        // in dialect 3, bare and regular in dialect 1 (which has no quoted names).
        std::string script;
        const SqlNames quoted(SqlNameRules{true, 255, false});
        for (const std::string& g : generators) {
            // A name that can't be written in dialect 1 leaves no line at all in the script.
            if (connectionDialect == 1 && !IsRegularIdentifier(g)) {
                ReportItem(msg::LiveGeneratorNotRegular(name_, g));
                continue;
            }
            const std::string written = connectionDialect == 1 ? g : quoted.Write(g);
            try {
                bool found = false;
                // GEN_ID with a step of 0 reads the current value without moving the sequence.
                fb::Statement statement(transaction_, "select GEN_ID(" + written + ", 0) as GENVALUE from RDB$DATABASE");
                statement.Open();
                if (statement.Fetch() && !statement.Row().empty() && !statement.Row()[0].null) {
                    // With dialect 1, generator G and value 15, the line is "SET GENERATOR G TO
                    // 15;" followed by CRLF.
                    script += "SET GENERATOR " + written + " TO " + TrimControl(statement.Row()[0].text) + ";\r\n";
                    found = true;
                    ++generatorsWritten;
                }
                statement.Close();
                if (!found) {
                    // Writing a made-up value would reset the sequence when the script is run.
                    script += msg::GeneratorNoValueComment(written) + "\r\n";
                    ReportItem(msg::LiveGeneratorNoValue(name_, written));
                }
            } catch (const std::exception& e) {
                // A query error adds nothing to the script for this generator; the loop goes on
                // with the next one.
                ReportItem(msg::LiveGeneratorError(name_, written, ClassOf(e), e.what()));
            }
        }
        // The script is written even when it is empty. The XML is saved after it, and the
        // transaction is committed only if it is still active.
        WriteFileAtomically(folder_ + msg::kGeneratorsFileName, script);
        xml.Save(folder_ + msg::kMetadataXml);
        if (transaction_.Active()) transaction_.Commit();
    } catch (const std::exception& e) {
        // Every error that reaches this point, including the page-size one, is wrapped again with
        // the database name and class label.
        throw KorvandelError(msg::LiveExtractFailed(name_, ClassOf(e), e.what()));
    }
    return generatorsWritten;
}

}  // namespace korvandel
