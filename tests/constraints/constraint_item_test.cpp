// The statements built for registered objects: names through the quoting rule, the check condition, and
// the duplicate and orphan conditions that leave rows with NULL keys alone.
#include <gtest/gtest.h>

#include "constraints/constraint_item.h"

namespace korvandel {
namespace {

// CheckCondition drops a leading CHECK only as a whole word, so "CHECKED > 0" is left alone. It
// also drops NEW. qualifiers in any case, but only at the start of a word and outside quoted names
// and string literals. That keeps RENEW.Y, "NEW." and 'it''s NEW.' unchanged.
TEST(ConstraintItem, TheCheckConditionLosesOnlyTheKeywordAndTheQualifier) {
    struct Case {
        const char* source;
        const char* condition;
    };
    const Case cases[] = {
        {"CHECK (QTY >= 0)", "(QTY >= 0)"},
        {"check(new.QTY >= 0 and NEW.\"a b\" > 1)", "(QTY >= 0 and \"a b\" > 1)"},
        {"CHECK (NOTE <> 'NEW.X' and RENEW.Y = 1)", "(NOTE <> 'NEW.X' and RENEW.Y = 1)"},
        {"CHECK (\"NEW.\" = 1)", "(\"NEW.\" = 1)"},
        {"CHECKED > 0", "CHECKED > 0"},
        {"QTY > 0", "QTY > 0"},
        {"CHECK (A = 'it''s NEW.' OR NEW.B = 2)", "(A = 'it''s NEW.' OR B = 2)"},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckCondition(c.source), c.condition) << c.source;
}

// Every statement passes names through SqlNames. With true, every name is quoted and embedded
// double quotes are doubled, so Na"me becomes "Na""me".
TEST(ConstraintItem, StatementsWriteEveryNameThroughTheQuotingRule) {
    TConstraintItem nn;
    nn.kind = kKindNotNull;
    nn.relation = "Master 'q'";
    nn.source = "Na\"me";
    const SqlNames quoted({true});
    EXPECT_EQ(DeactivateSql(nn, quoted).at(0).sql, "ALTER TABLE \"Master 'q'\" ALTER COLUMN \"Na\"\"me\" DROP NOT NULL");
    EXPECT_EQ(ActivateSql(nn, quoted).at(0).sql, "ALTER TABLE \"Master 'q'\" ALTER COLUMN \"Na\"\"me\" SET NOT NULL");
    EXPECT_EQ(CountSql(nn, quoted).sql, "select count(*) from \"Master 'q'\" where \"Na\"\"me\" is null");

    TConstraintItem fk;
    fk.kind = kKindForeignKey;
    fk.name = "FK_A";
    fk.relation = "D";
    fk.refRelation = "M";
    fk.source = "A, B";
    fk.refSource = "X, Y";
    fk.updateRule = "RESTRICT";
    fk.deleteRule = "SET NULL";
    fk.sourceIndexName = "FK_A";
    // With false, a plain upper-case name stays bare. A name that needs quotes, such as "d pos"
    // below, is still quoted.
    const SqlNames bare({false});
    // An update rule of RESTRICT adds no ON UPDATE clause; only ON DELETE is written.
    EXPECT_EQ(ActivateSql(fk, bare).at(0).sql,
              "ALTER TABLE D ADD CONSTRAINT FK_A FOREIGN KEY (A, B) REFERENCES M (X, Y) ON DELETE SET NULL");
    // Orphans are counted under the aliases TARNWIDGE$TBLF (child) and TARNWIDGE$TBLP (parent).
    // Source and referenced fields are paired in order, and rows with any NULL key field are left
    // out.
    EXPECT_EQ(CountSql(fk, bare).sql,
              "select count(*) from D TARNWIDGE$TBLF where  not exists ( select 1 from M TARNWIDGE$TBLP where "
              "(TARNWIDGE$TBLF.A=TARNWIDGE$TBLP.X) and (TARNWIDGE$TBLF.B=TARNWIDGE$TBLP.Y) )  and "
              "(( TARNWIDGE$TBLF.A is not null ) and ( TARNWIDGE$TBLF.B is not null ))");
    // Two source fields against one referenced field make the count statement throw.
    fk.refSource = "X";
    EXPECT_THROW(CountSql(fk, bare), std::exception);

    TConstraintItem domain;
    domain.kind = kKindDomain;
    domain.name = "d pos";
    domain.uniqueFlag = 1;
    domain.source = "CHECK (VALUE > 0)";
    // A domain with uniqueFlag 1 is switched off in two steps: DROP NOT NULL, then DROP
    // CONSTRAINT.
    const auto off = DeactivateSql(domain, bare);
    ASSERT_EQ(off.size(), 2u);
    EXPECT_EQ(off[0].sql, "ALTER DOMAIN \"d pos\" DROP NOT NULL");
    EXPECT_EQ(off[1].sql, "ALTER DOMAIN \"d pos\" DROP CONSTRAINT");
    // Switching it on adds back the whole CHECK text from source as the second statement.
    EXPECT_EQ(ActivateSql(domain, bare).at(1).sql, "ALTER DOMAIN \"d pos\" ADD CONSTRAINT CHECK (VALUE > 0)");

    TConstraintItem index;
    index.kind = kKindIndex;
    index.name = "IX";
    index.relation = "T";
    index.source = "K";
    EXPECT_EQ(CountSql(index, bare).sql, "") << "a plain index breaks nothing";
    index.uniqueFlag = 1;
    // A unique index counts duplicate non-NULL keys.
    EXPECT_NE(CountSql(index, bare).sql.find("K is not null group by K having count(*) > 1"), std::string::npos);
    TConstraintItem trigger;
    trigger.kind = kKindTrigger;
    trigger.name = "tr";
    // A trigger is switched off by ALTER TRIGGER ... INACTIVE.
    EXPECT_EQ(DeactivateSql(trigger, quoted).at(0).sql, "ALTER TRIGGER \"tr\" INACTIVE");
    TConstraintItem proc;
    proc.kind = kKindStProc;
    // A stored procedure gets no statements at all.
    EXPECT_TRUE(DeactivateSql(proc, quoted).empty());
}

TEST(ConstraintItem, FieldListsSplitAtCommasAndTrim) {
    // Splitting trims each field and drops empty pieces, so blanks alone give no fields.
    EXPECT_EQ(TConstraintItem::Fields(" A ,B,, C"), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_TRUE(TConstraintItem::Fields("  ").empty());
    TConstraintItem item;
    item.Clear();
    // Clear sets inconsistentItems to -1.
    EXPECT_EQ(item.inconsistentItems, -1);
    item.AppendIntegrityMessage("one");
    item.AppendIntegrityMessage("two");
    // Messages are joined by CR LF, with no separator before the first.
    EXPECT_EQ(item.integrityMessage, "one\r\ntwo");
}

}  // namespace
}  // namespace korvandel
