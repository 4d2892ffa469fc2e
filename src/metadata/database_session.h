#pragma once
// The open damaged database as a whole: the low-level image and the metadata model made by the open
// sequence and destroyed together by closing, the lists the window shows from them, and the status
// values of the status bar. A front end holds one session for its whole run.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/context.h"
#include "metadata/database_model.h"
#include "metadata/relation_list.h"
#include "metadata/sql_names.h"
#include "storage/lowest_db_structure.h"
#include "storage/volume_list.h"

namespace korvandel {

// Panels 0 to 3 of the status bar.
struct StatusPanels {
    std::string ods;
    std::string dialect;
    std::string pageSize;
    std::string charset;
};

class DatabaseSession {
public:
    explicit DatabaseSession(Context& context);
    ~DatabaseSession();

    // "Open corrupted database": the slot-count confirmation, then the open sequence for one file. False
    // when the user declined or the database did not open.
    // confirmed: the front end asked the slot-count question itself, before its file chooser.
    bool OpenSingleFile(const std::string& fileName, bool confirmed = false);
    // "Open corrupted multi-file database": the volumes in order, no slot-count question.
    bool OpenMultiFile(const std::vector<std::string>& fileNames);
    // The open sequence. forcedOds, when not 0, is the version every volume takes (the command line's
    // --ods); otherwise the first volume decides. True when both images exist afterwards.
    bool OpenDatabase(const std::vector<std::string>& fileNames, OdsVersion forcedOds = 0);
    // An nbackup delta the next opens read through (empty: none). An open without one notes a delta beside
    // a database whose header says it is locked.
    void SetDelta(std::string deltaPath) { deltaPath_ = std::move(deltaPath); }
    const std::string& DeltaPath() const { return deltaPath_; }
    // Why the database alone is not its current state (locked by nbackup, its delta beside it); empty when
    // there is nothing to say.
    const std::string& LockedNote() const { return lockedNote_; }
    void CloseDatabase();

    bool IsOpen() const { return image_ && model_; }
    Context& Ctx() { return context_; }
    TLowestDBStructure& Image() { return *image_; }
    TVizudizDBStructure& Model() { return *model_; }
    const StatusPanels& Panels() const { return panels_; }
    RelationList& Relations() { return relations_; }
    GeneratorList& Generators() { return generators_; }
    const RelationListSummary& Summary() const { return summary_; }
    const std::string& PrimaryFileName() const { return primaryFile_; }
    const std::string& RememberedFolder() const { return rememberedFolder_; }
    void SetRememberedFolder(std::string folder) { rememberedFolder_ = std::move(folder); }
    // The volumes the open left out, with why (the message names the flag when a choice had no answer).
    const std::vector<VolumeOpenFailure>& IgnoredFiles() const { return ignored_; }

    // The window's list fillings, run by the open and again when their settings change. The relation
    // list comes with one DDL text per row, written by NameRules.
    void FillRelationList();
    void FillSequencesList();
    // The keys and indices script, one statement per line (empty with "Do Not Create DDL and indices list").
    void FillIndicesList();
    const std::vector<std::string>& IndicesScript() const { return indicesScript_; }
    const std::vector<std::string>& DdlTexts() const { return ddlTexts_; }
    // The DDL text of a relation of the list; "/* Not available! */" when it has none.
    std::string DdlText(int relationId) const;

    // How generated SQL writes names: quoted as "Quote Names" says, cut to the limit of the destination's
    // engine when one is connected (SetDestinationOds), else to the source's.
    SqlNameRules NameRules() const { return NameRules(context_.options.quoteNames); }
    // The same with quoting as given.
    SqlNameRules NameRules(bool quote) const;
    // The ODS major number and the dialect of the connected destination, 0 when none is (or the dialect
    // is not known).
    void SetDestinationOds(int odsMajor, int dialect = 0) {
        destinationOds_ = odsMajor;
        destinationDialect_ = dialect;
    }
    // The engine generated SQL is for: the connected destination's, else a Firebird 3 database (the engine
    // this program carries) in the source's dialect, as recover makes it.
    DestinationTraits Target() const;
    // Where the fields of a relation go in a table of that destination; nothing without a format.
    std::optional<ColumnPlan> Plan(int relationId);

private:
    void Destroy();
    void SetPanels();
    void ClearPanels();

    Context& context_;
    std::unique_ptr<TLowestDBStructure> image_;
    std::unique_ptr<TVizudizDBStructure> model_;
    StatusPanels panels_;
    RelationList relations_ = MakeRelationList();
    GeneratorList generators_ = MakeGeneratorList();
    std::vector<std::string> ddlTexts_;
    std::vector<std::string> indicesScript_;
    int destinationOds_ = 0;
    int destinationDialect_ = 0;
    RelationListSummary summary_;
    std::string lockedNote_;
    std::string deltaPath_;
    std::string primaryFile_;
    std::string rememberedFolder_;
    std::vector<VolumeOpenFailure> ignored_;
};

}  // namespace korvandel
