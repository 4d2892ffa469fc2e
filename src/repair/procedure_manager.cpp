/*
 * Builds the two ordered procedure lists of one run, five checks to diagnose and four repairs, all
 * made from the same context. The repairs run header first, then index roots and transaction
 * inventory pages, then the relations, and the page inventory last, so that it sees every page the
 * relation repairs released.
 */
#include "procedure_manager.h"

#include "repair/checks.h"
#include "repair/repairs.h"

namespace korvandel {

TProcedureManager::TProcedureManager(ProcedureContext context) {
    // Each procedure keeps its own copy of the context, so the shared findings must exist before
    // the first one is made; one made later would reach none of them.
    if (!context.findings) context.findings = std::make_shared<RunFindings>();
    findings_ = context.findings;
    diagnose_.push_back(std::make_unique<TProcHeaderCheck>(context));
    diagnose_.push_back(std::make_unique<TRDBPageChecking>(context));
    diagnose_.push_back(std::make_unique<TTipCheck>(context));
    diagnose_.push_back(std::make_unique<TPipCheck>(context));
    diagnose_.push_back(std::make_unique<TAllRelationsCheck>(context));
    fix_.push_back(std::make_unique<THeaderRecovery>(context));
    fix_.push_back(std::make_unique<TTIPReparing>(context));
    fix_.push_back(std::make_unique<TAllRelationsRepair>(context));
    fix_.push_back(std::make_unique<TPIPRepair>(context));
}

TProcedureManager::~TProcedureManager() = default;

}  // namespace korvandel
