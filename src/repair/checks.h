#pragma once
// The checks of Direct Diagnose. They only read; each Execute returns true when it found an error.
#include <cstdint>
#include <string>

#include "repair/procedure.h"

namespace korvandel {

class TDataPointerPage;

class TProcHeaderCheck : public TAbstractProcedure {
public:
    using TAbstractProcedure::TAbstractProcedure;
    std::string GetName() const override;
    bool Execute() override;
};

class TRDBPageChecking : public TAbstractProcedure {
public:
    using TAbstractProcedure::TAbstractProcedure;
    std::string GetName() const override;
    bool Execute() override;
};

// Our own: the chain of transaction inventory pages, every page of it whole and linked to the next.
class TTipCheck : public TAbstractProcedure {
public:
    using TAbstractProcedure::TAbstractProcedure;
    std::string GetName() const override;
    bool Execute() override;
};

// Our own: every page inventory page whole, and none marking free a page the database reaches.
class TPipCheck : public TAbstractProcedure {
public:
    using TAbstractProcedure::TAbstractProcedure;
    std::string GetName() const override;
    bool Execute() override;
};

class TAllRelationsCheck : public TAbstractProcedure {
public:
    using TAbstractProcedure::TAbstractProcedure;
    std::string GetName() const override;
    bool Execute() override;
};

class TRelationBaseCheck : public TAbstractProcedure {
public:
    TRelationBaseCheck(ProcedureContext context, std::int64_t relationId)
        : TAbstractProcedure(context), relationId_(relationId) {}
    std::string GetName() const override;
    bool Execute() override;

private:
    bool CheckPointerPage(const TDataPointerPage& page);
    std::int64_t relationId_;
};

class TDataPageCheck : public TAbstractProcedure {
public:
    TDataPageCheck(ProcedureContext context, std::uint16_t relationId, std::int64_t dataPage)
        : TAbstractProcedure(context), relationId_(relationId), dataPage_(dataPage) {}
    std::string GetName() const override;
    bool Execute() override;

private:
    std::uint16_t relationId_;
    std::int64_t dataPage_;
};

// The ODS words the header check accepts: the major word of a version this program knows, and 9.
bool IsKnownOdsMajorWord(std::uint32_t word);
// Firebird 3 and later, InterBase XE7 and later keep transaction numbers wider than 31 bits.
bool HasWideTransactions(std::uint32_t odsMajorWord);

}  // namespace korvandel
