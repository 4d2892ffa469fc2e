#pragma once
// The base of every in-place check and repair: one named procedure with one entry point, and the page
// operations they share, which keep each page's check status in the census.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "repair/direct_log.h"
#include "repair/header_verdict.h"
#include "repair/record_faults.h"

namespace korvandel {

class TLowestDBStructure;
class TVizudizDBStructure;
class TBasicPage;
class TDataPage;
struct Options;

// What the procedures of one run learn and hand on to the later ones.
struct RunFindings {
    // Weighed once: the header's word against what the file shows.
    std::optional<HeaderVerdict> verdict;
    // The header is lost and could not be rebuilt: no other page may be written on the word of a guess.
    bool halted = false;
    // Pages a repair left reached from nowhere (the pages of a blob it emptied, a data page it unlinked):
    // the page inventory marks them free.
    std::set<std::uint32_t> released;
};

// What every procedure is given: the image, the model (may be null for the ones that need none), the log
// and the user's options; the findings are shared by every procedure of a run (made when none is given).
struct ProcedureContext {
    TLowestDBStructure& image;
    TVizudizDBStructure* model;
    TLogger& log;
    const Options& options;
    std::shared_ptr<RunFindings> findings = nullptr;
};

class TAbstractProcedure {
public:
    explicit TAbstractProcedure(ProcedureContext context);
    virtual ~TAbstractProcedure() = default;

    virtual std::string GetName() const = 0;
    // True when the procedure found errors (a check) or left errors unrepaired (a repair).
    virtual bool Execute() = 0;

    // True when page n is bad: beyond the end, or verified bad. A page verified good is not read again.
    bool CheckPage(std::int64_t n);
    // True when the loaded page is bad; sets its check status.
    bool VerifyPage(const TBasicPage& page);
    // False also when the type can not be read.
    static bool PageTypeIs(const TBasicPage& page, int type);
    bool PageNumberTypeIs(int type, std::int64_t n);

protected:
    // The census's number of pages.
    std::int64_t PageCount() const;
    TLowestDBStructure& Image() const { return ctx_.image; }
    TVizudizDBStructure& Model() const;
    TLogger& Log() const { return ctx_.log; }
    const Options& Opts() const { return ctx_.options; }
    const ProcedureContext& Ctx() const { return ctx_; }
    // The ODS major word as the header stores it.
    std::uint32_t OdsMajorWord() const;
    RunFindings& Findings() const { return *ctx_.findings; }
    // The header's word against the file's, weighed on first use in a run.
    const HeaderVerdict& Verdict();
    // The last transaction started, by which records are judged: the header's where it can be taken, else
    // what the inventory pages and the records show.
    std::uint64_t NextTransaction() { return Verdict().next; }
    // The record length of each format RDB$FORMATS keeps (nothing without a model).
    FormatLength FormatLengths() const;
    // The relation's name, empty when no RDB$RELATIONS record gives it.
    std::string RelationName(std::int64_t relationId) const;
    // Runs body for every relation id of the census's list, in its order; body returns true for an error.
    // An error raised ends the loop with its log line. True when any relation had errors, after the
    // line summary gives for their count.
    bool ForEachRelation(const std::function<bool(int id, const std::string& name)>& body,
                         const std::function<std::string(int errors)>& summary);
    // Data page d, checked and read; nothing (with the line that says why) when it is bad, unreadable or
    // not a data page.
    std::unique_ptr<TDataPage> LoadDataPage(std::int64_t d);

private:
    std::uint8_t CheckStatus(std::int64_t n) const;
    void SetCheckStatus(std::int64_t n, std::uint8_t status);

    ProcedureContext ctx_;
};

}  // namespace korvandel
