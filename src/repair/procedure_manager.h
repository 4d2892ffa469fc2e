#pragma once
#include <memory>
#include <vector>

#include "repair/procedure.h"

namespace korvandel {

// The two ordered lists of procedures, made for one run.
class TProcedureManager {
public:
    explicit TProcedureManager(ProcedureContext context);
    ~TProcedureManager();
    const std::vector<std::unique_ptr<TAbstractProcedure>>& DiagnoseList() const { return diagnose_; }
    const std::vector<std::unique_ptr<TAbstractProcedure>>& FixList() const { return fix_; }
    // What the procedures of the run hand on to each other.
    const RunFindings& Findings() const { return *findings_; }

private:
    std::shared_ptr<RunFindings> findings_;
    std::vector<std::unique_ptr<TAbstractProcedure>> diagnose_;
    std::vector<std::unique_ptr<TAbstractProcedure>> fix_;
};

}  // namespace korvandel
