#pragma once
// Moving the rows of the damaged database's relations into tables of the healthy destination: one
// prepared INSERT per relation, executed once per record with the record's values bound, committed in
// groups, with every record that the destination refuses counted and, up to a limit, logged.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/options.h"
#include "destination/fb_client.h"
#include "export/export_options.h"
#include "export/subst_values.h"
#include "extract/loss_report.h"
#include "metadata/database_session.h"

namespace korvandel {

class ConstraintFamilies;

struct ExportSettings {
    int commitGroup = 1000;          // records per commit; 0: one commit at the end
    bool quoteNames = false;
    bool insertUnknownFields = false;
    bool logDeletedFields = false;
    int filter = kSelectNormal;      // the record selection bits
    bool substitute = false;         // defaults stand in for NULL fields
    bool onlyNotNull = false;        // ... only where the destination field is NOT NULL
    int reportEveryMs = 1000;        // the progress line, and the window's turn, at most this often
    static ExportSettings FromOptions(const Options& options);
};

struct RelationExportResult {
    int relationId = 0;
    std::string name;         // the source relation's
    std::string destination;  // the table as the statement names it
    std::string table;        // the table's own name
    std::int64_t read = 0;
    std::int64_t added = 0;   // committed
    std::int64_t trimmed = 0;
    std::int64_t nulledValues = 0;
    std::int64_t nulledRecords = 0;
    std::int64_t errors = 0;
    std::int64_t sideRows = 0;   // rows that are not whole, committed into the table beside the relation's
    std::int64_t corrected = 0;  // dates "Correct wrong timestamps" moved
    std::map<std::string, std::int64_t> refused;  // records the destination refused, by its reason
    std::string setupError;   // why the relation was not exported at all
    bool terminated = false;
    int result = -1;          // what ExportRelation returned
    std::string summary;      // the summary line, empty when none was written
    // What reading the relation lost (rows: the records added; damaged rows: those added with NULLed values)
    // and what the destination refused.
    RelationLoss loss;
};

// The nearest integer, ties to the even neighbour (12.5 gives 12, 3.5 gives 4).
std::int64_t RoundHalfEven(double value);
// The first page of "Extract last" p percent of a relation with pages data pages; nothing when p is outside 0..100.
std::optional<int> LastPercentStartPage(std::int64_t pages, int percent);

class DataExporter {
public:
    // subst: the substitution definitions, when defaults may stand in for NULLs.
    DataExporter(DatabaseSession& session, fb::Connection& destination, ExportSettings settings,
                 const TSubstValues* subst = nullptr);
    ~DataExporter();

    // One relation of the list into the destination table (its bare name); startPage counts data pages from 1,
    // values out of range mean 1. The records added, or -1 when nothing was exported, the user stopped it
    // or the relation has no data pages.
    int ExportRelation(const RelationListRow& row, const std::string& table, int startPage,
                       RelationExportResult* out = nullptr);

    // The summary lines of the relations exported so far, in order.
    std::vector<std::string>& SummaryList() { return summary_; }
    const std::vector<RelationExportResult>& Results() const { return results_; }
    const ExportSettings& Settings() const { return settings_; }
    // The two substitution choices, as the options dialog may change them before the rows move.
    void SetSubstitution(bool substitute, bool onlyNotNull) {
        settings_.substitute = substitute;
        settings_.onlyNotNull = onlyNotNull;
    }
    DatabaseSession& Session() { return session_; }
    fb::Connection& Destination() { return destination_; }

private:
    class Run;
    DatabaseSession& session_;
    fb::Connection& destination_;
    ExportSettings settings_;
    const TSubstValues* subst_;
    std::vector<std::string> summary_;
    std::vector<RelationExportResult> results_;
};

struct ExportAllResult {
    bool ran = false;         // false: the options were not confirmed, nothing was done
    int exported = 0;         // relations with records added
    int processed = 0;
    bool terminated = false;
    std::vector<RelationExportResult> relations;
};

// The options of kind 2: the dialog over the flags it starts with; nothing when the user cancels.
using AskExportOptions = std::function<std::optional<ExportConstraintOptions>(const ExportConstraintOptions&)>;

// Every relation of the list that is not excluded, each into the destination table of its name, wrapped in the
// constraint handling of the options kind (0 more restored data, 1 more data integrity, 2 asked, 3 none).
// families may be null: the destination then has no registry and nothing is switched off or on.
ExportAllResult ExportAllRelations(DataExporter& exporter, int kind, ConstraintFamilies* families,
                                   const AskExportOptions& ask = {});

// The source's generator values written into the destination, each generator made first when it is missing.
// The number of generators that could not be set; notSet takes each one's name and why.
int UpdateDestinationGenerators(DatabaseSession& session, fb::Connection& destination, bool quoteNames,
                                std::vector<std::string>* notSet = nullptr);

}  // namespace korvandel
