#pragma once
// The repairs of Direct Fix. Every page they change goes to the write guard the driver holds; each
// Execute returns true when it left errors unrepaired. None of them writes the header page (but for its
// own fields), a page inventory page (but from the census), or a page the census gives to another
// relation.
#include <cstdint>
#include <string>
#include <vector>

#include "repair/procedure.h"

namespace korvandel {

class TDataPointerPage;
class TDataPage;
class TRecordHeader;

class THeaderRecovery : public TAbstractProcedure {
public:
    using TAbstractProcedure::TAbstractProcedure;
    std::string GetName() const override;
    bool Execute() override;

private:
    // A header page that is no header of this database is made anew from what the file shows; where that
    // can not be done the run halts, since every later repair would act on a guess.
    bool RebuildHeader(const HeaderVerdict& verdict);
    // The oldest transaction that is not committed as far as the inventory shows, and always below next.
    static std::uint64_t OldestFromEvidence(const HeaderVerdict& verdict);
    int GuessDialect();
};

class TTIPReparing : public TAbstractProcedure {
public:
    using TAbstractProcedure::TAbstractProcedure;
    std::string GetName() const override;
    bool Execute() override;

private:
    bool RepairIndexRoots();
    bool RepairTips();
    // "ALTER INDEX ... ACTIVE; COMMIT;" for each active index of the relation, by index id; empty when none
    // is known.
    std::string RebuildStatements(std::int64_t relationId);
};

class TAllRelationsRepair : public TAbstractProcedure {
public:
    using TAbstractProcedure::TAbstractProcedure;
    std::string GetName() const override;
    bool Execute() override;
};

class TPointerRepair : public TAbstractProcedure {
public:
    TPointerRepair(ProcedureContext context, std::int64_t relationId) : TAbstractProcedure(context), relationId_(relationId) {}
    std::string GetName() const override;
    bool Execute() override;

private:
    void RebuildPointerPage(std::uint32_t sequence, std::uint32_t next, std::uint32_t page);
    std::int64_t relationId_;
};

class TRelationRepair : public TAbstractProcedure {
public:
    TRelationRepair(ProcedureContext context, std::int64_t relationId) : TAbstractProcedure(context), relationId_(relationId) {}
    std::string GetName() const override;
    bool Execute() override;

private:
    bool RepairPointerPage(TDataPointerPage& page);
    std::int64_t relationId_;
};

class TDataPageRepair : public TAbstractProcedure {
public:
    TDataPageRepair(ProcedureContext context, std::int64_t dataPage, std::int64_t relationId = -1)
        : TAbstractProcedure(context), dataPage_(dataPage), relationId_(relationId) {}
    std::string GetName() const override;
    bool Execute() override;
    // The repair removed every record the page held: it is to be taken off its pointer page and freed.
    bool LeftEmpty() const { return leftEmpty_; }

private:
    // Removes what the engine would trip on (records), or empties it (blobs); true when the page changed.
    bool MendFaults(TDataPage& page);
    // The fragments of a removed record, followed from its head: their slots are cleared, and a page of
    // fragments left with nothing on it is freed.
    void DropFragments(TDataPage& current, const TRecordHeader& head);
    std::int64_t dataPage_;
    std::int64_t relationId_;
    bool leftEmpty_ = false;
};

class TPIPRepair : public TAbstractProcedure {
public:
    using TAbstractProcedure::TAbstractProcedure;
    std::string GetName() const override;
    bool Execute() override;

private:
    void RepairPip(std::uint64_t pip, std::uint64_t firstPage);
    std::vector<bool> PagesInUse();
    // B-tree pages of an index its relation's index root page no longer holds (a root page rebuilt
    // empty): reachable from nowhere, so they are released.
    std::vector<bool> LostIndexPages();
    // A good inventory page: the pages the database reaches marked used, the ones a repair of this run or a
    // lost index let go marked free.
    void MendPip(std::uint64_t pip, std::uint64_t firstPage);
    // Let go by a repair of this run or lost with an index, and reached from nowhere.
    bool Released(std::uint64_t page) const;
    std::vector<bool> inUse_;
    std::vector<bool> lost_;
    std::vector<bool> reached_;
};

// Why a page may not be written by a repair that wants it as the given kind for the relation; empty when
// it may. Never page 0, a page inventory page, a page beyond the end, a good page of another kind, or a
// page the census gives to another relation.
std::string WhyNotWritable(TLowestDBStructure& image, std::int64_t page, int kind, std::int64_t relationId, bool pageIsGood);

}  // namespace korvandel
