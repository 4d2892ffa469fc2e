/*
 * Opens one or more volume files of a database into a low-level image, builds the metadata model
 * over that image, and from the model fills the relation list with its DDL texts, the generator
 * list and the indices script, then the status panels. The session owns the image and the model,
 * and the model reads through the image, so the model is always released first. OpenDatabase tears
 * down whatever was open before and builds in a fixed order: volumes, image, model, lists, panels.
 * Any failure before the lists are filled leaves the session closed, while a failing list is only
 * logged. CloseDatabase resets the same state so nothing stale stays on screen.
 */
#include "database_session.h"

#include <filesystem>

#include "common/errors.h"
#include "common/text_utils.h"
#include "metadata/messages.h"
#include "storage/delta_file.h"
#include "storage/ods.h"
#include "storage/slot_count.h"

namespace korvandel {

namespace {
using Clock = std::chrono::steady_clock;
// Milliseconds elapsed since start, formatted by FormatDuration for the timing log lines.
std::string Since(Clock::time_point start) {
    return FormatDuration(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}
}  // namespace

// The panels show their "none" texts until an open succeeds.
DatabaseSession::DatabaseSession(Context& context) : context_(context) { ClearPanels(); }

DatabaseSession::~DatabaseSession() { Destroy(); }

void DatabaseSession::Destroy() {
    // The model reads through the image: it goes first.
    model_.reset();
    image_.reset();
}

void DatabaseSession::ClearPanels() {
    panels_ = {msg::kPanelOdsNone, msg::kPanelDialectNone, msg::kPanelPageSizeNone, msg::kPanelCharsetNone};
}

void DatabaseSession::SetPanels() {
    // Needs both image_ and model_; it is only called at the end of a successful open. An ODS with
    // major 11 and minor 2 shows as "ODS:11.2 (" plus its display name and ")".
    const OdsVersion ods = image_->Ods();
    panels_.ods = "ODS:" + std::to_string(OdsMajor(ods)) + "." + std::to_string(OdsMinor(ods)) + " (" + OdsDisplayName(ods) + ")";
    panels_.dialect = "Dialect:" + std::to_string(model_->Dialect());
    panels_.pageSize = "PageSize:" + std::to_string(image_->PageSize());
    panels_.charset = "Charset:" + model_->DefaultCharset();
}

bool DatabaseSession::OpenSingleFile(const std::string& fileName, bool confirmed) {
    // Declining the confirmation returns before anything is closed, so a database already open
    // stays open.
    if (!confirmed && !ConfirmManualSlotCount(context_)) return false;
    if (IsOpen()) CloseDatabase();
    // The folder comes from the first file name that is not blank, and only when no folder is
    // remembered yet; later opens keep the first folder.
    if (fileName.find_first_not_of(" \t") != std::string::npos && rememberedFolder_.empty()) {
        rememberedFolder_ = std::filesystem::path(fileName).parent_path().string();
    }
    return OpenDatabase({fileName});
}

bool DatabaseSession::OpenMultiFile(const std::vector<std::string>& fileNames) {
    if (IsOpen()) CloseDatabase();
    // An empty list still closes the database that was open and then opens nothing.
    if (fileNames.empty()) return false;
    const bool opened = OpenDatabase(fileNames);
    // The folder is remembered even when the open failed.
    if (rememberedFolder_.empty()) rememberedFolder_ = std::filesystem::path(fileNames.front()).parent_path().string();
    return opened;
}

bool DatabaseSession::OpenDatabase(const std::vector<std::string>& fileNames, OdsVersion forcedOds) {
    TLogger2& log = context_.log;
    UiServices& ui = context_.ui;
    const Options& options = context_.options;
    const auto start = Clock::now();
    primaryFile_ = fileNames.empty() ? std::string() : fileNames.front();
    ignored_.clear();
    log.Info(msg::OpenDatabaseFiles(fileNames));
    ui.SetStatusText(msg::OpeningFiles(fileNames));
    // The previous model and image go, and the lists and summary are cleared, so a failed open
    // shows nothing left over from the earlier database.
    Destroy();
    relations_.Clear();
    generators_.Clear();
    summary_ = {};

    // Returns false so callers can write "return abort()"; on UnansweredChoice its result is
    // dropped and the exception is rethrown.
    const auto abort = [&] {
        Destroy();
        ClearPanels();
        ui.UpdateActions();
        return false;
    };

    // Each volume on its own: one that fails, or whose dialog is cancelled, is left out and the next asked.
    std::vector<std::unique_ptr<TGDBFile>> volumes;
    bool ask = options.invokeDialogOnDBOpen;
    OdsVersion ods = forcedOds;
    for (const auto& name : fileNames) {
        try {
            volumes.push_back(std::make_unique<TGDBFile>(context_, name, ask, ods, VolumeAccess::ReadOnly));
        } catch (const UnrecognizedDatabaseException& e) {
            log.Error(msg::FileIgnored(name));
            ignored_.push_back({name, e.what()});
        } catch (const SilentAbort& e) {
            log.Error(msg::FileIgnored(name));
            ignored_.push_back({name, e.what()});
        } catch (const UnansweredChoice&) {
            // A front end that can not ask (the command line without the answer) ends the open here.
            abort();
            throw;
        }
    }
    // The open stops only when every volume failed; a partial set of volumes still builds an
    // image.
    if (volumes.empty()) {
        log.Error(msg::kCannotOpenFiles);
        ui.SetStatusText(msg::kCannotOpenFiles);
        return abort();
    }

    try {
        auto step = Clock::now();
        ui.SetStatusText(msg::kStatusAnalyzing);
        TimestampCorrection correction{options.correctWrongDateTime, options.minDT, options.maxDT};
        image_ = std::make_unique<TLowestDBStructure>(context_, std::move(volumes), correction, deltaPath_);
        log.DebugInfo(msg::LowestCreatedIn(Since(step)));
        // Generators count as 32-bit below ODS 9: ODS 8 gives true, ODS 10 gives false.
        context_.options.gens32bit = OdsMajor(image_->Ods()) < 9;

        step = Clock::now();
        ui.SetStatusText(msg::kStatusBuildSystemPages);
        model_ = std::make_unique<TVizudizDBStructure>(*image_);
        log.Info(msg::DatabaseDialect(model_->Dialect()));
        log.Info(msg::DatabaseCharset(model_->DefaultCharset()));
        lockedNote_.clear();
        const std::uint16_t backupState = model_->HeaderPage().BackupState();
        log.Info(msg::DatabaseBackupState(BackupStateName(backupState)));
        const std::string besideDelta = DefaultDeltaPath(image_->FirstFileName());
        // The note is set only when no delta path was given, the backup state is lock or merge,
        // and a delta file exists beside the first file.
        if (deltaPath_.empty() && (backupState == kBackupLock || backupState == kBackupMerge) &&
            std::filesystem::exists(besideDelta)) {
            lockedNote_ = msg::LockedWithDelta(BackupStateName(backupState), besideDelta);
            log.Warning(lockedNote_);
        }
        // Without a connected destination, name quoting follows the dialect: dialect 1 turns it
        // off, dialect 3 turns it on.
        if (!options.IsDestinationConnected()) context_.options.quoteNames = model_->Dialect() != 1;
        log.DebugInfo(msg::ModelCreatedIn(Since(step)));
        ui.Pump();
    } catch (const SilentAbort&) {
        return abort();
    } catch (const std::exception& e) {
        log.Error(msg::CannotBuildImage(options.supportAddress, e.what()));
        ui.SetStatusText(msg::kStatusCannotBuildImage);
        return abort();
    }
    // When building raised nothing but the session still does not count as open, it is reported as
    // cancelled and torn down.
    if (!IsOpen()) {
        ui.SetStatusText(msg::kStatusCanceled);
        return abort();
    }

    // Each list is filled in its own step: one that fails is logged and the open goes on.
    const auto fill = [&](const char* status, void (DatabaseSession::*list)(), std::string (*failed)(const std::string&),
                          std::string (*done)(const std::string&)) {
        const auto step = Clock::now();
        ui.SetStatusText(status);
        try {
            (this->*list)();
        } catch (const std::exception& e) {
            log.Error(failed(e.what()));
        }
        log.Info(done(Since(step)));
    };
    fill(msg::kStatusRelationList, &DatabaseSession::FillRelationList, msg::FillRelationListErrors, msg::FillRelationListDone);
    fill(msg::kStatusSequences, &DatabaseSession::FillSequencesList, msg::FillSequencesListErrors, msg::FillSequencesListDone);
    fill(msg::kStatusIndices, &DatabaseSession::FillIndicesList, msg::FillIndicesListErrors, msg::FillIndicesListDone);

    log.Info(msg::OpenedIn(Since(start)));
    ui.SetStatusText(msg::OpenedIn(Since(start)));
    SetPanels();
    ui.UpdateActions();
    return true;
}

void DatabaseSession::FillRelationList() {
    if (!IsOpen()) return;
    // The summary and the rows come from the model, then each row gets its DDL text written with
    // the current name rules and destination.
    summary_ = korvandel::FillRelationList(*model_, relations_, context_.options.showAllRels);
    FillRelationDdl(*model_, relations_, SqlNames(NameRules(), &context_.log), ddlTexts_, Target());
}

void DatabaseSession::FillIndicesList() {
    indicesScript_.clear();
    // The script is cleared first, so with doNotCreateDDL set, or nothing open, it stays empty
    // instead of stale.
    if (!IsOpen() || context_.options.doNotCreateDDL) return;
    model_->ExtractIndicesSQL(indicesScript_, SqlNames(NameRules(), &context_.log));
}

std::string DatabaseSession::DdlText(int relationId) const {
    // A linear search over the rows; an unknown id gives the "not available" text.
    for (const RelationListRow& row : relations_.Rows()) {
        if (row.relationId == relationId) return DdlTextOf(row, ddlTexts_);
    }
    return msg::kDdlNotAvailable;
}

DestinationTraits DatabaseSession::Target() const {
    DestinationTraits target;
    if (destinationOds_ > 0) target.odsMajor = destinationOds_;
    // Destination settings win. Otherwise the source dialect 1 stays 1 and any other value, such
    // as 2, becomes 3; with no model, the dialect keeps its DestinationTraits default.
    if (destinationDialect_ > 0) {
        target.dialect = destinationDialect_;
    } else if (model_) {
        target.dialect = model_->Dialect() == 1 ? 1 : 3;
    }
    return target;
}

std::optional<ColumnPlan> DatabaseSession::Plan(int relationId) {
    if (!IsOpen()) return std::nullopt;
    return model_->PlanRelation(relationId, Target());
}

SqlNameRules DatabaseSession::NameRules(bool quote) const {
    // The destination ODS decides when it is set or when no image exists; otherwise the source ODS
    // does.
    if (destinationOds_ > 0 || !image_) return NameRulesForOdsMajor(destinationOds_, quote);
    return NameRulesFor(image_->Ods(), quote);
}

void DatabaseSession::FillSequencesList() {
    if (!IsOpen()) return;
    // Cleared before reading so that filling again does not add the generators twice.
    generators_.Clear();
    model_->ReadGeneratorValues(generators_);
}

void DatabaseSession::CloseDatabase() {
    ClearPanels();
    // "Closed" is logged only when an image existed, but the panels, lists, texts and summary are
    // reset in every case.
    if (image_) {
        Destroy();
        context_.log.Info(msg::kDatabaseClosed);
    }
    summary_ = {};
    // The summary panel then describes zero counts.
    summary_.panel = DescribeDatabaseSummary(0, 0, 0);
    relations_.Clear();
    generators_.Clear();
    ddlTexts_.clear();
    indicesScript_.clear();
    primaryFile_.clear();
    context_.ui.UpdateActions();
}

}  // namespace korvandel
