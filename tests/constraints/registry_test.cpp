// The constraint registry against a destination made by the engine: what the scans register, and every
// kind switched off, broken, counted, refused, cleaned and switched on again, with the engine's own
// catalogue as the judge.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

#include "constraints/registry.h"
#include "destination/fb_client.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

using fb::Connection;
using fb::ConnectParams;
using fb::Statement;
using fb::Tpb;
using fb::Transaction;

// One object of every kind, with names holding blanks, single quotes and doubled double quotes to
// exercise quoting. That makes eleven registered objects: two foreign keys, one unique, one check,
// three NOT NULL fields, one trigger, one domain and two indices. The primary key is not among
// them. The rows all satisfy the objects, so each starts Active, and master rows 1 'A' and 2 'B'
// are what later inserts break against.
constexpr const char* kSchema = R"(
CREATE DOMAIN D_POS AS INTEGER NOT NULL CHECK (VALUE > 0);
CREATE TABLE "Master 'q'" (ID INTEGER NOT NULL PRIMARY KEY, CODE VARCHAR(10) NOT NULL, CONSTRAINT "uq code" UNIQUE (CODE));
CREATE TABLE DETAIL (ID INTEGER, MASTER_ID INTEGER, MASTER_CODE VARCHAR(10), "Name ""x""" VARCHAR(20) NOT NULL,
  AMOUNT D_POS, QTY INTEGER,
  CONSTRAINT FK_DETAIL_MASTER FOREIGN KEY (MASTER_ID) REFERENCES "Master 'q'" (ID) ON DELETE CASCADE,
  CONSTRAINT "fk code" FOREIGN KEY (MASTER_CODE) REFERENCES "Master 'q'" (CODE),
  CONSTRAINT CK_QTY CHECK (QTY >= 0));
CREATE INDEX IX_QTY ON DETAIL (QTY);
CREATE DESCENDING INDEX "ix name" ON DETAIL ("Name ""x""");
SET TERM ^;
CREATE TRIGGER TR_DETAIL FOR DETAIL BEFORE INSERT AS BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = -1; END^
SET TERM ;^
COMMIT;
INSERT INTO "Master 'q'" VALUES (1, 'A');
INSERT INTO "Master 'q'" VALUES (2, 'B');
INSERT INTO DETAIL VALUES (10, 1, 'A', 'first', 5, 1);
COMMIT;
)";

// A new database per test, made by isql-fb from the schema, then attached in UTF8. The registry is
// built over it with the question answer set to yes.
struct Destination {
    test::TestContext tc;
    std::string path;
    std::unique_ptr<Connection> connection;
    std::unique_ptr<DBConstrainter> registry;

    explicit Destination(const std::string& schema = kSchema) {
        path = tc.Dir().File("dest.fdb");
        const std::string script = tc.Dir().File("schema.sql");
        std::ofstream(script) << "SET NAMES UTF8;\nCREATE DATABASE '" << path << "' DEFAULT CHARACTER SET UTF8;\n" << schema;
        const auto made = test::RunProgram("isql-fb", {"-q", "-b", "-i", script});
        // A failing script throws with isql's output, so a test stops at setup rather than
        // checking a half-made database.
        if (made.exitCode != 0) throw std::runtime_error(made.out + made.err);
        ConnectParams p;
        p.database = path;
        p.charset = "UTF8";
        connection = Connection::Attach(p);
        // The answer must be set before the registry is built, because building it is when the
        // question about the status table is asked.
        tc.Ui().questionAnswer = true;
        registry = std::make_unique<DBConstrainter>(*connection, tc.Ctx(), false, true);
    }
    // Reads the first column of the first row. -99 stands for no row or NULL. Some queries here
    // select an INACTIVE flag rather than a count, so the result is then 1 or 0.
    std::int64_t Count(const std::string& sql) {
        Transaction t(*connection, Tpb::ReadOnly);
        Statement s(t, sql);
        s.Open();
        return s.Fetch() && !s.Row()[0].null ? std::stoll(s.Row()[0].text) : -99;
    }
    void Exec(const std::string& sql) {
        Transaction t(*connection, Tpb::ServerDefault);
        Statement(t, sql).Execute();
        t.Commit();
    }
    const TConstraintItem* Item(const std::string& kind, const std::string& name) {
        // The vector is refilled by each call, so a returned pointer stays valid only until the
        // next call of Item.
        static std::vector<TConstraintItem> rows;
        rows = registry->View(kind);
        for (const auto& r : rows) {
            if (r.name == name) return &r;
        }
        return nullptr;
    }
};

// source holds the field list for keys, indices and NOT NULL. It holds the whole CHECK text for
// checks and domains, and the body from AS for the trigger. NOT NULL items are named
// "relation:field".
TEST(ConstraintRegistry, TheScansRegisterEveryObjectWithItsSource) {
    Destination d;
    ASSERT_TRUE(d.registry->Ready()) << d.tc.LogText();
    // The one question is asked when the status table is made.
    EXPECT_EQ(d.tc.Ui().questions.size(), 1u);
    std::set<std::string> got;
    for (const auto& kind : ConstraintKinds()) {
        for (const auto& item : d.registry->View(kind)) {
            got.insert(kind + "|" + item.name + "|" + item.relation + "|" + item.source + "|" + item.refRelation + "|" +
                       item.refSource + "|" + StatusText(item.status));
        }
    }
    const std::set<std::string> expected = {
        "FOREIGN KEY|FK_DETAIL_MASTER|DETAIL|MASTER_ID|Master 'q'|ID|Active",
        "FOREIGN KEY|fk code|DETAIL|MASTER_CODE|Master 'q'|CODE|Active",
        "UNIQUE|uq code|Master 'q'|CODE|||Active",
        "CHECK|CK_QTY|DETAIL|CHECK (QTY >= 0)|||Active",
        "NOT NULL|DETAIL:Name \"x\"|DETAIL|Name \"x\"|||Active",
        "NOT NULL|Master 'q':CODE|Master 'q'|CODE|||Active",
        "NOT NULL|Master 'q':ID|Master 'q'|ID|||Active",
        "TRIGGER|TR_DETAIL|DETAIL|AS BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = -1; END|||Active",
        "DOMAIN|D_POS||CHECK (VALUE > 0)|||Active",
        "INDEX|IX_QTY|DETAIL|QTY|||Active",
        "INDEX|ix name|DETAIL|Name \"x\"|||Active",
    };
    EXPECT_EQ(got, expected);
    const TConstraintItem* fk = d.Item(kKindForeignKey, "FK_DETAIL_MASTER");
    ASSERT_TRUE(fk);
    EXPECT_EQ(fk->deleteRule, "CASCADE");
    EXPECT_EQ(fk->updateRule, "RESTRICT");
    EXPECT_EQ(fk->sourceIndexName, "FK_DETAIL_MASTER");
    EXPECT_FALSE(fk->indexRef.has_value());
    EXPECT_EQ(d.Item(kKindDomain, "D_POS")->uniqueFlag, 1);
    EXPECT_EQ(d.Item(kKindIndex, "ix name")->indexType, 1);
    EXPECT_EQ(d.registry->CountNotDeactivated(kKindNotNull), 3);
    EXPECT_EQ(d.registry->CountDeactivated(kKindNotNull), 0);
    // The status table, its indices and generator are there; a second connect asks nothing and adds nothing.
    EXPECT_EQ(d.Count("select count(*) from RDB$INDICES where RDB$INDEX_NAME starting with 'TARNWIDGE$ISC$'"), 2);
    EXPECT_EQ(d.Count("select count(*) from RDB$GENERATORS where RDB$GENERATOR_NAME = 'TARNWIDGE$GSC'"), 1);
    // A second registry on the same connection is Ready without asking again. The table still
    // holds eleven rows, one per object, so nothing was registered twice.
    DBConstrainter again(*d.connection, d.tc.Ctx(), false, true);
    EXPECT_TRUE(again.Ready());
    EXPECT_EQ(d.tc.Ui().questions.size(), 1u);
    EXPECT_EQ(d.Count("select count(*) from TARNWIDGE$SC$001"), 11);
}

TEST(ConstraintRegistry, RefusingTheStatusTableLeavesTheManagerNotReady) {
    Destination d;
    test::TestContext other;
    other.Ui().questionAnswer = false;
    // Dropping the status table makes the next registry ask again.
    d.Exec("DROP TABLE TARNWIDGE$SC$001");
    // The answer is no, so the registry is not Ready and the table is not made again.
    DBConstrainter refused(*d.connection, other.Ctx(), false, true);
    EXPECT_FALSE(refused.Ready());
    EXPECT_EQ(d.Count("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'TARNWIDGE$SC$001'"), 0);
    // With true as the third argument the registry is Ready even though the answer is no.
    DBConstrainter silent(*d.connection, other.Ctx(), true, true);
    EXPECT_TRUE(silent.Ready());
}

// One kind's whole cycle: switched off, broken by rows, counted, refused while they are there, cleaned, on.
struct Cycle {
    const char* kind;
    const char* name;
    std::vector<std::string> breaking;  // inserts that break the object while it is off
    std::int64_t count;                 // the rows that break it
    std::string engineOff;              // a count from the catalogue: 1 while the object is on, 0 while off
    const char* referencedBy = nullptr; // a foreign key on this key, switched off first as an export does
};

TEST(ConstraintRegistry, EveryKindGoesOffIsCleanedAndComesBack) {
    // Each count is the rows that break the object: NOT NULL 2 (Name left out twice) and CHECK 2
    // (QTY -1 and -5, not 3). FOREIGN KEY is 2: masters 7 and 8 are missing, and a NULL key is no
    // orphan. DOMAIN is 1, since AMOUNT is left out. UNIQUE is 3: 'A' ends up on three rows and
    // 'B' on two, and the count is the rows beyond one per key, 2 + 1.
    const Cycle cycles[] = {
        {kKindNotNull, "DETAIL:Name \"x\"",
         {"INSERT INTO DETAIL (ID, MASTER_ID, AMOUNT) VALUES (20, 1, 1)", "INSERT INTO DETAIL (ID, MASTER_ID, AMOUNT) VALUES (21, 1, 1)"},
         2, "select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'DETAIL' and RDB$FIELD_NAME = 'Name \"x\"' and RDB$NULL_FLAG = 1"},
        {kKindCheck, "CK_QTY",
         {"INSERT INTO DETAIL VALUES (30, 1, 'A', 'n', 1, -1)", "INSERT INTO DETAIL VALUES (31, 1, 'A', 'n', 1, -5)",
          "INSERT INTO DETAIL VALUES (32, 1, 'A', 'n', 1, 3)"},
         2, "select count(*) from RDB$RELATION_CONSTRAINTS where RDB$CONSTRAINT_NAME = 'CK_QTY'"},
        {kKindForeignKey, "FK_DETAIL_MASTER",
         {"INSERT INTO DETAIL VALUES (40, 7, 'A', 'n', 1, 1)", "INSERT INTO DETAIL VALUES (41, 8, 'A', 'n', 1, 1)",
          "INSERT INTO DETAIL VALUES (42, NULL, 'A', 'n', 1, 1)"},
         2, "select count(*) from RDB$RELATION_CONSTRAINTS where RDB$CONSTRAINT_NAME = 'FK_DETAIL_MASTER'"},
        {kKindUnique, "uq code",
         {"INSERT INTO \"Master 'q'\" VALUES (3, 'A')", "INSERT INTO \"Master 'q'\" VALUES (4, 'A')",
          "INSERT INTO \"Master 'q'\" VALUES (5, 'B')"},
         3, "select count(*) from RDB$RELATION_CONSTRAINTS where RDB$CONSTRAINT_NAME = 'uq code'", "fk code"},
        {kKindDomain, "D_POS",
         {"INSERT INTO DETAIL (ID, MASTER_ID, \"Name \"\"x\"\"\") VALUES (50, 1, 'n')"},
         1, "select count(*) from RDB$FIELDS where RDB$FIELD_NAME = 'D_POS' and RDB$NULL_FLAG = 1"},
    };
    for (const Cycle& c : cycles) {
        SCOPED_TRACE(c.kind);
        // A fresh destination per kind, so one cycle's inserts and switched-off objects never
        // reach the next.
        Destination d;
        ASSERT_EQ(d.Count(c.engineOff), 1);
        if (c.referencedBy) {
            // The engine keeps a key that a foreign key uses: switching it off first fails, and says why.
            EXPECT_EQ(d.registry->DeactivateConstraint(true, c.kind, c.name), -1);
            EXPECT_EQ(d.Item(c.kind, c.name)->status, kActive);
            EXPECT_EQ(d.Item(c.kind, c.name)->integrityMessage.rfind("Failed to deactivate: ", 0), 0u);
            ASSERT_EQ(d.registry->DeactivateConstraint(true, kKindForeignKey, c.referencedBy), 0);
        }
        EXPECT_EQ(d.registry->DeactivateConstraint(true, c.kind, c.name), 0) << d.tc.LogText();
        EXPECT_EQ(d.Count(c.engineOff), 0);
        // A rescan reads the catalogue again but keeps the Deactivated status, because the
        // catalogue alone cannot tell a switched-off object from an absent one.
        d.registry->RescanKind(c.kind);
        ASSERT_TRUE(d.Item(c.kind, c.name));
        EXPECT_EQ(d.Item(c.kind, c.name)->status, kDeactivated) << "a rescan keeps what the program switched off";
        for (const auto& insert : c.breaking) d.Exec(insert);
        // The count is returned and also stored on the item.
        EXPECT_EQ(d.registry->CountInconsistentItems(true, c.kind, c.name), c.count) << d.tc.LogText();
        EXPECT_EQ(d.Item(c.kind, c.name)->inconsistentItems, c.count);

        // Switching on over breaking rows fails. The object stays off in both the registry and the
        // catalogue, and its message and count are refreshed.
        EXPECT_FALSE(d.registry->ActivateConstraint(true, c.kind, false, c.name));
        const TConstraintItem* refused = d.Item(c.kind, c.name);
        EXPECT_EQ(refused->status, kDeactivated);
        EXPECT_EQ(refused->integrityMessage.rfind("Failed to activate: ", 0), 0u) << refused->integrityMessage;
        EXPECT_EQ(refused->inconsistentItems, c.count) << "the count follows the failed activation";
        EXPECT_EQ(d.Count(c.engineOff), 0);

        // Delete returns the rows it removed, which equals the count. Once none are left,
        // switching on succeeds, the message is cleared and the catalogue shows the object again.
        EXPECT_EQ(d.registry->DeleteInconsistentItems(true, c.kind, c.name), c.count);
        EXPECT_EQ(d.registry->CountInconsistentItems(true, c.kind, c.name), 0);
        EXPECT_TRUE(d.registry->ActivateConstraint(true, c.kind, false, c.name)) << d.tc.LogText();
        const TConstraintItem* on = d.Item(c.kind, c.name);
        EXPECT_EQ(on->status, kActive);
        EXPECT_EQ(on->integrityMessage, "");
        EXPECT_EQ(d.Count(c.engineOff), 1);
    }
}

TEST(ConstraintRegistry, DuplicatesWithNullKeysAreNoDuplicates) {
    // A table with a unique key on a nullable field, so rows with NULL keys can be inserted while
    // the key is off.
    Destination d("CREATE TABLE U (K INTEGER, V INTEGER, CONSTRAINT UQ_K UNIQUE (K));\nCOMMIT;\n");
    ASSERT_EQ(d.registry->DeactivateConstraint(true, kKindUnique, "UQ_K"), 0);
    for (const char* values : {"(1, 1)", "(1, 2)", "(1, 3)", "(2, 4)", "(NULL, 5)", "(NULL, 6)"}) {
        d.Exec(std::string("INSERT INTO U VALUES ") + values);
    }
    // Key 1 on three rows gives 2 extra and key 2 gives none. The two NULL keys are never
    // duplicates, so the count is 2.
    EXPECT_EQ(d.registry->CountInconsistentItems(true, kKindUnique, "UQ_K"), 2);
    EXPECT_EQ(d.registry->DeleteInconsistentItems(true, kKindUnique, "UQ_K"), 2);
    Transaction t(*d.connection, Tpb::ReadOnly);
    Statement s(t, "SELECT COALESCE(K, -1), V FROM U ORDER BY V");
    s.Open();
    std::vector<std::string> left;
    while (s.Fetch()) left.push_back(s.Row()[0].text + ":" + s.Row()[1].text);
    // Of the three rows with key 1 the last inserted (the highest RDB$DB_KEY) stays.
    EXPECT_EQ(left, (std::vector<std::string>{"1:3", "2:4", "-1:5", "-1:6"}));
    EXPECT_TRUE(d.registry->ActivateConstraint(true, kKindUnique, false, "UQ_K"));
}

TEST(ConstraintRegistry, TriggersAndIndicesSwitchOffAndOnInTheCatalogue) {
    Destination d;
    const std::string trigger = "select RDB$TRIGGER_INACTIVE from RDB$TRIGGERS where RDB$TRIGGER_NAME = 'TR_DETAIL'";
    const std::string index = "select RDB$INDEX_INACTIVE from RDB$INDICES where RDB$INDEX_NAME = 'ix name'";
    // Switching off every trigger and index sets their INACTIVE flag to 1 in the catalogue.
    d.registry->DeactivateAllConstraints(true, kKindTrigger);
    d.registry->DeactivateAllConstraints(true, kKindIndex);
    EXPECT_EQ(d.Count(trigger), 1);
    EXPECT_EQ(d.Count(index), 1);
    d.registry->RescanAll(true);
    EXPECT_EQ(d.Item(kKindTrigger, "TR_DETAIL")->status, kDeactivated);
    EXPECT_EQ(d.Item(kKindIndex, "ix name")->status, kDeactivated);
    // Both user indices count as Deactivated after the rescan.
    EXPECT_EQ(d.registry->CountDeactivated(kKindIndex), 2);
    // A trigger has no rows that break it, so its count is 0.
    EXPECT_EQ(d.registry->CountInconsistentItems(true, kKindTrigger, "TR_DETAIL"), 0);
    EXPECT_TRUE(d.registry->ActivateAllConstraints(true, kKindTrigger));
    EXPECT_TRUE(d.registry->ActivateAllConstraints(true, kKindIndex));
    EXPECT_EQ(d.Count(trigger), 0);
    EXPECT_EQ(d.Count(index), 0);
    // Calling it again with every index already on still returns true.
    EXPECT_TRUE(d.registry->ActivateAllConstraints(true, kKindIndex)) << "nothing left to switch on";
}

TEST(ConstraintRegistry, ATemporaryIndexStandsInForAKeyAndSurvivesARescan) {
    Destination d;
    ASSERT_EQ(d.registry->DeactivateConstraint(true, kKindForeignKey, "fk code"), 0);
    // Only switched-off foreign keys get a temporary index, named TARNWIDGE$TEMPFK_ followed by
    // indexRef. FK_DETAIL_MASTER is still on, so just one is made.
    d.registry->CreateAllTempFKIndexes(true);
    const TConstraintItem* fk = d.Item(kKindForeignKey, "fk code");
    ASSERT_TRUE(fk && fk->indexRef.has_value());
    const std::string name = "TARNWIDGE$TEMPFK_" + std::to_string(*fk->indexRef);
    EXPECT_EQ(d.Count("select count(*) from RDB$INDICES where RDB$INDEX_NAME = '" + name + "'"), 1);
    d.registry->RescanAll(true);
    fk = d.Item(kKindForeignKey, "fk code");
    ASSERT_TRUE(fk->indexRef.has_value());
    EXPECT_EQ("TARNWIDGE$TEMPFK_" + std::to_string(*fk->indexRef), name);
    // A rescan keeps indexRef and does not list the temporary index among the user indices.
    EXPECT_EQ(d.Item(kKindIndex, name), nullptr) << "not registered as a user index";
    // A key that already has a temporary index gets no second one, so the prefix count stays at 1.
    d.registry->CreateTempFKIndex(true, "fk code");  // it has one already: nothing happens
    EXPECT_EQ(d.Count("select count(*) from RDB$INDICES where RDB$INDEX_NAME starting with 'TARNWIDGE$TEMPFK_'"), 1);
    // Dropping removes every temporary index and clears indexRef on its key.
    d.registry->DropAllTempFKIndexes(true);
    EXPECT_EQ(d.Count("select count(*) from RDB$INDICES where RDB$INDEX_NAME starting with 'TARNWIDGE$TEMPFK_'"), 0);
    EXPECT_FALSE(d.Item(kKindForeignKey, "fk code")->indexRef.has_value());
    EXPECT_TRUE(d.registry->ActivateConstraint(true, kKindForeignKey, false, "fk code"));
    EXPECT_EQ(d.Count("select count(*) from RDB$RELATION_CONSTRAINTS where RDB$CONSTRAINT_NAME = 'fk code'"), 1);
    // The foreign key that is switched on again refers to the "uq code" unique constraint, the key
    // on CODE that it had before.
    EXPECT_EQ(d.Count("select count(*) from RDB$REF_CONSTRAINTS where RDB$CONSTRAINT_NAME = 'fk code' and "
                      "RDB$CONST_NAME_UQ = 'uq code'"),
              1);
}

}  // namespace
}  // namespace korvandel
