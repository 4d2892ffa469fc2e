/*
 * Runs the diagnose or fix procedure list from a TProcedureManager over the open database image,
 * and counts the procedures that report errors. Both entry points build a logger and a manager
 * over the same image and model, and both use RunList. The fix entry first asks the user, then
 * takes a WriteGuard before any procedure runs, and commits the staged pages only after the whole
 * list has run. The front end gets results back as counts and flags, not as exceptions.
 */
#include "direct_driver.h"

#include "common/options.h"
#include "common/ui_services.h"
#include "repair/messages.h"
#include "repair/procedure_manager.h"
#include "storage/lowest_db_structure.h"
#include "storage/write_guard.h"

namespace korvandel {

namespace {

// Runs each procedure of the list in turn; a procedure that raises an error does not stop the others, a
// run halted by what it found (a header that could not be rebuilt) does. The number of procedures that
// returned true or raised an error.
int RunList(const TProcedureManager& manager, const std::vector<std::unique_ptr<TAbstractProcedure>>& list, TLogger& log,
            const char* failure) {
    int withErrors = 0;
    for (const auto& procedure : list) {
        // This is checked before each procedure, so once one procedure halts the run, every later
        // one is logged as halted and counted as an error; a halt during the second of five gives
        // a count of at least three.
        if (manager.Findings().halted) {
            log.Error(msg::RunHalted(procedure->GetName()));
            ++withErrors;
            continue;
        }
        const std::string name = procedure->GetName();
        log.Info(msg::RunningProcedure(name));
        try {
            if (procedure->Execute()) {
                ++withErrors;
            } else {
                log.Info(msg::ProcedureOk(name));
            }
        } catch (const std::exception&) {
            log.Error(failure);
            ++withErrors;
        }
    }
    return withErrors;
}

}  // namespace

DiagnoseResult RunDiagnose(TLowestDBStructure& image, TVizudizDBStructure& model, UiServices& ui, const Options& options) {
    TLogger log(ui);
    log.Info(msg::kStartingDiagnose);
    log.Info(msg::DatabaseLine(image.FileListText()));
    TProcedureManager manager({image, &model, log, options});
    DiagnoseResult result;
    result.procedures = static_cast<int>(manager.DiagnoseList().size());
    result.withErrors = RunList(manager, manager.DiagnoseList(), log, msg::kErrorInDiagnoseProcedure);
    log.Info(msg::kFinishedDiagnose);
    return result;
}

FixResult RunFix(TLowestDBStructure& image, TVizudizDBStructure& model, UiServices& ui, const Options& options) {
    FixResult result;
    if (!ui.Question(msg::kFixConfirmation, "Tarnwidge Korvandel")) {
        result.cancelled = true;
        return result;
    }
    TLogger log(ui);
    log.Info(msg::kStartingRepair);
    std::unique_ptr<WriteGuard> guard;
    try {
        // The guard is taken before the manager and the procedures exist, so a refusal returns
        // with no procedure run and nothing staged.
        guard = std::make_unique<WriteGuard>(image, "fix");
    } catch (const std::exception& e) {
        result.refused = true;
        result.refusal = e.what();
        log.Error(msg::RepairRefused(e.what()));
        return result;
    }
    TProcedureManager manager({image, &model, log, options});
    result.procedures = static_cast<int>(manager.FixList().size());
    result.withErrors = RunList(manager, manager.FixList(), log, msg::kErrorInFixProcedure);
    try {
        // Commit runs even when procedures reported errors, so whatever they staged is written; a
        // commit that throws is recorded in the result instead of propagating.
        const WriteGuard::Result written = guard->Commit();
        result.pagesChanged = written.pagesChanged;
        result.undoFile = written.undoFile;
        log.Info(written.pagesChanged > 0 ? msg::RepairWritten(written.pagesChanged, written.undoFile)
                                          : std::string(msg::kRepairWroteNothing));
    } catch (const std::exception& e) {
        result.commitFailed = true;
        result.commitError = e.what();
        log.Error(msg::RepairNotWritten(e.what()));
    }
    log.Info(msg::kFinishedRepair);
    return result;
}

}  // namespace korvandel
