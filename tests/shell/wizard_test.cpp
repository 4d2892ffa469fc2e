// The recovery wizard driven in the real window: its pages answered as a user would, the engine's isql
// judging what arrived in the destination; going back and cancelling.
#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>
#include <fstream>
#include <nlohmann/json.hpp>

#include "shell/loss_report_page.h"
#include "shell/main_window.h"
#include "shell/wizard_pages.h"
#include "shell/wizard_texts.h"
#include "cli/engine_catalogue.h"
#include "support/test_support.h"
#include "window_fixture.h"

using namespace korvandel;
using namespace korvandel::shell;
using korvandel::shell::testing::EmbeddedDialog;
using korvandel::shell::testing::Fixture;
using korvandel::shell::testing::IsqlOnCopy;
using korvandel::shell::testing::ModalAnswerer;

namespace {

const char* const kTables[] = {"NUMS", "CHECKED", "PARENT", "CHILD", "PLAIN", "NULLS"};

// The user at the wizard: each next window that is not a message box must be the one named, and is
// answered by the step given. The names of the windows met are kept in order.
struct WizardUser {
    ModalAnswerer& answers;
    QStringList met;
    QList<QRect> places;  // where each page stood
    void Then(const QString& name, std::function<void(QWidget*)> step) {
        answers.handlers.push_back([this, name, step = std::move(step)](QWidget* modal) {
            met << modal->objectName();
            places << modal->frameGeometry();
            if (modal->objectName() != name) {
                testing::FailTest("expected " + name + ", met " + testing::DescribeModal(modal));
                testing::CloseModal(modal);
                return;
            }
            step(modal);
        });
    }
    void ThenFile(const std::string& path) {
        answers.handlers.push_back([this, path](QWidget* modal) {
            met << "file dialog";
            testing::ChooseFileInDialog(modal, QString::fromStdString(path));
        });
    }
};

void Click(QWidget* page, const char* name) {
    auto* button = page->findChild<QAbstractButton*>(name);
    if (!button) {
        testing::FailTest(QString("no ") + name + " on " + testing::DescribeModal(page));
        testing::CloseModal(page);
        return;
    }
    button->click();
}

// A window that opens while a page's answer runs (the page's own file dialog or warning) is nested in
// that answer: it is answered from inside it.
void ThenBoxWithin(QWidget* page, QStringList* texts) {
    testing::WhenModal(
        [texts](QWidget* modal) {
            auto* box = testing::ModalAs<QMessageBox>(modal);
            if (!box) return;
            *texts << box->text();
            box->buttons().front()->click();
        },
        page);
}

void ThenFileWithin(QWidget* page, const std::string& path) {
    testing::WhenModal([path](QWidget* modal) { testing::ChooseFileInDialog(modal, QString::fromStdString(path)); }, page);
}

// The source page as it comes: a single file, no metadata folder to link.
void OpenWithoutMetadata(QWidget* page) {
    if (page->findChild<QCheckBox*>("cbUseExternalMetadata")->isChecked()) testing::FailTest("metadata ticked at start");
    Click(page, "btNext");
}

QStringList BoxTexts(const ModalAnswerer& answers) {
    QStringList out;
    for (const auto& b : answers.boxes) {
        if (!b.text.isEmpty()) out << b.text;
    }
    return out;
}

}  // namespace

class WizardTest : public QObject {
    Q_OBJECT
private slots:
    void extractPathIntoANewDatabaseWithAScript();
    void viewPathNeverShowsTheDestinationPages();
    void existingDestinationGoingBackAndCancel();
    void integrityChoiceGivesTheExportsHandling();
    void extractPathMakesWhatRecoverMakes();
};

void WizardTest::extractPathIntoANewDatabaseWithAScript() {
    Fixture f;
    ModalAnswerer answers;
    WizardUser user{answers, {}, {}};
    MainWindow window(f.setup);
    const std::string source = f.dir.Copy(test::EngineFixture("export.fdb"), "source.fdb");
    const std::string dest = f.dir.File("recovered.fdb");
    // The user types the new file's name and leaves everything else as the dialog offers it: no server runs.
    EmbeddedDialog dialog(dest);
    dialog.asOffered = true;
    window.SetDialogDriver(&dialog);
    const std::string script = f.dir.File("after.sql");
    std::ofstream(script) << "CREATE TABLE WIZARD_EXTRA (X INTEGER);\nCOMMIT;\n";

    user.Then("TfmWPSelectExtractProcess", [](QWidget* page) {
        // Nothing is open yet: the page says nothing of closing.
        QCOMPARE(page->findChild<QLabel*>("lbCaption")->text(), QString(text::kWelcomeLabel));
        QVERIFY(page->findChild<QRadioButton*>("rbViewCorruptedDB")->isChecked());
        Click(page, "rbRestoreDataFromCorruptedDB");
        Click(page, "btNext");
    });
    QStringList nested;
    user.Then("TfmWPSelectDSTDb1", [&](QWidget* page) {
        QVERIFY(page->findChild<QRadioButton*>("rbNewDB")->isChecked());
        QVERIFY(page->findChild<QRadioButton*>("rbCurrentConnection")->isHidden());
        QVERIFY(page->findChild<QLabel*>("laWarning")->isHidden());
        QVERIFY(!page->findChild<QLineEdit*>("edExecuteSQL")->isEnabled());
        // Checking the box with no script chosen opens the file dialog at once.
        ThenFileWithin(page, script);
        Click(page, "cbExecuteSQL");
        QVERIFY(page->findChild<QCheckBox*>("cbExecuteSQL")->isChecked());
        QVERIFY(page->findChild<QLineEdit*>("edExecuteSQL")->isEnabled());
        QCOMPARE(page->findChild<QLineEdit*>("edExecuteSQL")->text(), QString::fromStdString(script));
        ThenBoxWithin(page, &nested);
        Click(page, "btNext");
    });
    user.Then("TfmWPSelectSRCDb1", [](QWidget* page) {
        QVERIFY(page->findChild<QRadioButton*>("rbSinglevolume")->isChecked());
        // A new user is not sent into metadata questions: the copy of metadata is off until ticked.
        QVERIFY(!page->findChild<QCheckBox*>("cbUseExternalMetadata")->isChecked());
        Click(page, "btNext");
    });
    user.ThenFile(source);
    user.Then("TfmwpExportStep1", [](QWidget* page) {
        // A database made in this run gets the structure first.
        QVERIFY(page->findChild<QCheckBox*>("cbExportStructureToNewDB")->isChecked());
        QVERIFY(page->findChild<QCheckBox*>("cbRestoreData")->isChecked());
        QVERIFY(page->findChild<QRadioButton*>("rbMaxData")->isChecked());
        QVERIFY(page->findChild<QCheckBox*>("cbRestoreGenerators")->isChecked());
        Click(page, "btNext");
    });
    window.WindowActions().wizard->trigger();

    QCOMPARE(user.met, (QStringList{"TfmWPSelectExtractProcess", "TfmWPSelectDSTDb1", "TfmWPSelectSRCDb1", "file dialog",
                                    "TfmwpExportStep1"}));
    // No external metadata: "Next>>" on the destination page warns about code page and dialect.
    QCOMPARE(nested, QStringList{QString(text::kCodepageWarning).replace("\r\n", "\n")});
    const QStringList boxes = BoxTexts(answers);
    QVERIFY2(!boxes.contains(text::kScriptCanceled), qPrintable(boxes.join(" | ")));
    QVERIFY(window.Session().IsOpen());
    QVERIFY(window.Destination().IsDestinationConnected());

    // The loss report of the export is in front, a row per relation and the total.
    auto* inner = window.findChild<QTabWidget*>("pcDataPreview");
    auto* page = window.findChild<LossReportPage*>();
    QCOMPARE(inner->currentWidget(), static_cast<QWidget*>(page));
    const LossReport& report = window.LastLossReport();
    QVERIFY(report.exported);
    QVERIFY(report.relations.size() >= std::size(kTables));
    QCOMPARE(page->Table()->rowCount(), int(report.relations.size()) + 1);
    for (const RelationLoss& r : report.relations) QVERIFY2(r.Whole() && r.read == r.rows, r.name.c_str());
    // Saved as JSON, it holds what the page shows.
    const std::string json = f.dir.File("loss.json");
    user.ThenFile(json);
    page->SaveButton()->click();
    const auto saved = nlohmann::json::parse(test::ReadFileText(json));
    QCOMPARE(saved["relations"].size(), report.relations.size());
    std::int64_t numsRead = -1;
    for (const auto& r : saved["relations"]) {
        if (r["name"] == "NUMS") numsRead = r["read"].get<std::int64_t>();
    }
    QCOMPARE(numsRead, std::int64_t(10000));

    // The engine reads the same rows and generator values from both databases, and the script ran.
    window.Disconnect();
    for (const char* table : kTables) {
        const std::string count = std::string("SELECT COUNT(*) FROM ") + table + ";";
        const QString expected = IsqlOnCopy(f, source, count);
        QVERIFY2(!expected.isEmpty() && expected.toInt() >= 0, table);
        QCOMPARE(IsqlOnCopy(f, dest, count), expected);
    }
    const std::string gens = "SELECT GEN_ID(BIG_GEN, 0), GEN_ID(SMALL_GEN, 0) FROM RDB$DATABASE;";
    QCOMPARE(IsqlOnCopy(f, dest, gens), IsqlOnCopy(f, source, gens));
    QCOMPARE(IsqlOnCopy(f, dest, "SELECT COUNT(*) FROM NUMS;"), QString("10000"));
    QCOMPARE(IsqlOnCopy(f, dest, "SELECT COUNT(*) FROM WIZARD_EXTRA;"), QString("0"));

    // The destination was made by the engine the program carries, as offered; the pages stood in one place
    // at one size.
    QCOMPARE(int(dialog.serverTypeOffered), int(fb::ServerType::Integrated3));
    QCOMPARE(user.places.size(), 4);
    for (const QRect& place : user.places) QCOMPARE(place, user.places.front());

    // Another database opened: the report of this one's export is gone, and connecting offers the database
    // the wizard made, not the damaged source.
    window.CloseDatabase();
    QVERIFY(window.OpenFile(f.dir.Copy(test::EngineFixture("page4k.fdb"), "other.fdb")));
    QCOMPARE(page->Table()->rowCount(), 1);
    QVERIFY(window.LastLossReport().relations.empty());
    QVERIFY(window.ConnectDestination());
    QCOMPARE(dialog.pathOffered, dest);
    window.Disconnect();
}

void WizardTest::viewPathNeverShowsTheDestinationPages() {
    Fixture f;
    ModalAnswerer answers;
    WizardUser user{answers, {}, {}};
    MainWindow window(f.setup);
    const std::string source = f.dir.Copy(test::EngineFixture("page4k.fdb"), "source.fdb");
    // Back on the source page returns to the welcome page; a cancelled file dialog shows the source page again.
    user.Then("TfmWPSelectExtractProcess", [](QWidget* page) { Click(page, "btNext"); });
    user.Then("TfmWPSelectSRCDb1", [](QWidget* page) { Click(page, "btBack"); });
    user.Then("TfmWPSelectExtractProcess", [](QWidget* page) {
        QVERIFY(!page->findChild<QAbstractButton*>("btBack"));
        Click(page, "btNext");
    });
    user.Then("TfmWPSelectSRCDb1", OpenWithoutMetadata);
    answers.handlers.push_back([&user](QWidget* modal) {
        user.met << "file dialog";
        static_cast<QDialog*>(modal)->reject();
    });
    user.Then("TfmWPSelectSRCDb1", OpenWithoutMetadata);
    user.ThenFile(source);
    window.WindowActions().wizard->trigger();

    QCOMPARE(user.met, (QStringList{"TfmWPSelectExtractProcess", "TfmWPSelectSRCDb1", "TfmWPSelectExtractProcess",
                                    "TfmWPSelectSRCDb1", "file dialog", "TfmWPSelectSRCDb1", "file dialog"}));
    QVERIFY(window.Session().IsOpen());
    QVERIFY(!window.Destination().IsDestinationConnected());
    QVERIFY2(BoxTexts(answers).isEmpty(), qPrintable(BoxTexts(answers).join(" | ")));
}

void WizardTest::existingDestinationGoingBackAndCancel() {
    Fixture f;
    ModalAnswerer answers;
    WizardUser user{answers, {}, {}};
    MainWindow window(f.setup);
    const std::string source = f.dir.Copy(test::EngineFixture("page4k.fdb"), "source.fdb");
    const std::string dest = f.dir.File("existing.fdb");
    std::ofstream(f.dir.File("make.sql")) << "CREATE DATABASE '" << dest << "';\nCOMMIT;\n";
    QCOMPARE(test::RunProgram("isql-fb", {"-q", "-b", "-i", f.dir.File("make.sql")}).exitCode, 0);
    EmbeddedDialog dialog(dest);
    window.SetDialogDriver(&dialog);

    user.Then("TfmWPSelectExtractProcess", [](QWidget* page) {
        Click(page, "rbRestoreDataFromCorruptedDB");
        Click(page, "btNext");
    });
    QStringList nested;
    user.Then("TfmWPSelectDSTDb1", [&](QWidget* page) {
        Click(page, "rbExistingDB");
        // An existing database gets the registry's objects: the page says so and offers no script.
        QVERIFY(!page->findChild<QLabel*>("laWarning")->isHidden());
        QVERIFY(!page->findChild<QCheckBox*>("cbExecuteSQL")->isEnabled());
        QVERIFY(!page->findChild<QAbstractButton*>("btExecuteSQL")->isEnabled());
        ThenBoxWithin(page, &nested);
        Click(page, "btNext");
    });
    // Back from the source page after the connect: the destination page offers the connection made.
    user.Then("TfmWPSelectSRCDb1", [](QWidget* page) { Click(page, "btBack"); });
    user.Then("TfmWPSelectDSTDb1", [&](QWidget* page) {
        auto* current = page->findChild<QRadioButton*>("rbCurrentConnection");
        QVERIFY(!current->isHidden() && current->isChecked());
        ThenBoxWithin(page, &nested);
        Click(page, "btNext");
    });
    user.Then("TfmWPSelectSRCDb1", OpenWithoutMetadata);
    user.ThenFile(source);
    // Back from the export page leads to the source page, not to the destination's.
    user.Then("TfmwpExportStep1", [](QWidget* page) {
        QVERIFY(!page->findChild<QCheckBox*>("cbExportStructureToNewDB")->isChecked());
        Click(page, "btBack");
    });
    user.Then("TfmWPSelectSRCDb1", OpenWithoutMetadata);
    user.ThenFile(source);
    user.Then("TfmwpExportStep1", [](QWidget* page) { Click(page, "btCancel"); });
    window.WindowActions().wizard->trigger();

    QCOMPARE(user.met, (QStringList{"TfmWPSelectExtractProcess", "TfmWPSelectDSTDb1", "TfmWPSelectSRCDb1",
                                    "TfmWPSelectDSTDb1", "TfmWPSelectSRCDb1", "file dialog", "TfmwpExportStep1",
                                    "TfmWPSelectSRCDb1", "file dialog", "TfmwpExportStep1"}));
    QCOMPARE(dialog.captions.size(), std::size_t(1));  // the connection was made once and kept
    // Cancel keeps what was done, and says nothing.
    QVERIFY(window.Session().IsOpen());
    QVERIFY(window.Destination().IsDestinationConnected());
    const qsizetype boxesAtCancel = answers.boxes.size();
    QCOMPARE(dialog.captions.back(), std::string("Connection to the target database"));

    // Started again with both open, the welcome page says it closes them, and its "Next>>" does.
    user.met.clear();
    user.Then("TfmWPSelectExtractProcess", [](QWidget* page) {
        QCOMPARE(page->findChild<QLabel*>("lbCaption")->text(),
                 QString(text::kWelcomeLabel) + "\n" + text::kWelcomeCloseNote);
        Click(page, "btNext");
    });
    user.Then("TfmWPSelectSRCDb1", [](QWidget* page) { Click(page, "btCancel"); });
    window.WindowActions().wizard->trigger();
    QCOMPARE(user.met, (QStringList{"TfmWPSelectExtractProcess", "TfmWPSelectSRCDb1"}));
    QVERIFY(!window.Session().IsOpen());
    QVERIFY(!window.Destination().IsDestinationConnected());
    QCOMPARE(answers.boxes.size() - boxesAtCancel, qsizetype(2));  // the two pages, no message box
}

void WizardTest::integrityChoiceGivesTheExportsHandling() {
    // The export of all relations takes 0 (more restored data), 1 (more data integrity), 3 (none), and 2
    // (ask with the options dialog) when no choice is made.
    const std::pair<const char*, int> cases[] = {{"rbMaxData", 0}, {"rbMaxIntegrity", 1}, {"rbDoNotManage", 3}, {nullptr, 2}};
    for (const auto& [button, handling] : cases) {
        ExportStepsPage page(false, nullptr);
        if (button) {
            page.findChild<QRadioButton*>(button)->click();
        } else {
            for (auto* b : page.findChildren<QRadioButton*>()) {
                b->setAutoExclusive(false);
                b->setChecked(false);
            }
        }
        QCOMPARE(page.ConstraintHandling(), handling);
    }
}

namespace {

// What the engine's catalogue holds of a database's user objects: every table with its columns, keys,
// foreign keys and indices, one line each, sorted.
QStringList Catalogue(const std::string& db) {
    QStringList lines;
    for (const std::string& table : oracle::UserTables(db)) {
        // The constraint registry is the program's own, kept while the window stays connected.
        if (table.rfind("TARNWIDGE$", 0) == 0) continue;
        for (const auto& c : oracle::TableColumns(db, table)) {
            lines << QString::fromStdString(table + "." + c.name + " " + std::to_string(c.position) + " " + c.Signature());
        }
    }
    for (const auto& row : oracle::Isql(db).Query(
             "SELECT TRIM(C.RDB$RELATION_NAME) || ' ' || TRIM(C.RDB$CONSTRAINT_TYPE) || ' ' || TRIM(I.RDB$INDEX_NAME) || ' ' ||"
             " COALESCE(TRIM(I.RDB$FOREIGN_KEY), '') AS K FROM RDB$RELATION_CONSTRAINTS C JOIN RDB$INDICES I ON"
             " I.RDB$INDEX_NAME = C.RDB$INDEX_NAME WHERE C.RDB$CONSTRAINT_TYPE IN ('PRIMARY KEY', 'UNIQUE', 'FOREIGN KEY')"
             " AND C.RDB$RELATION_NAME NOT STARTING WITH 'RDB$';\n"
             "SELECT TRIM(I.RDB$RELATION_NAME) || ' ' || TRIM(I.RDB$INDEX_NAME) || ' ' || COALESCE(I.RDB$UNIQUE_FLAG, 0) || ' ' ||"
             " COALESCE(I.RDB$INDEX_INACTIVE, 0) || ' ' || TRIM(S.RDB$FIELD_NAME) AS K FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S"
             " ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0"
             " AND I.RDB$RELATION_NAME NOT STARTING WITH 'TARNWIDGE$';\n")) {
        lines << QString::fromStdString(row.at("K"));
    }
    lines.sort();
    return lines;
}

}  // namespace

void WizardTest::extractPathMakesWhatRecoverMakes() {
    // The export fixture wounded: PARENT's first data page zeroed leaves children without their parent,
    // which keeps the foreign key off under "More restored data".
    Fixture f;
    test::Bytes bytes = test::ReadFileBytes(test::EngineFixture("export.fdb"));
    const std::string probe = f.dir.Copy(test::EngineFixture("export.fdb"), "probe.fdb");
    const int parent = std::stoi(oracle::Isql(probe).Query(
        "SELECT RDB$RELATION_ID AS ID FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'PARENT';\n").at(0).at("ID"));
    for (std::size_t at = 0; at + 4096 <= bytes.size(); at += 4096) {
        if (bytes[at] == 5 && (bytes[at + 20] | (bytes[at + 21] << 8)) == parent) {
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), 4096, 0);
            break;
        }
    }
    const std::string source = f.dir.Write("wounded.fdb", bytes);

    ModalAnswerer answers;
    WizardUser user{answers, {}, {}};
    MainWindow window(f.setup);
    const std::string byWizard = f.dir.File("wizard.fdb");
    EmbeddedDialog dialog(byWizard);
    window.SetDialogDriver(&dialog);
    user.Then("TfmWPSelectExtractProcess", [](QWidget* page) {
        Click(page, "rbRestoreDataFromCorruptedDB");
        Click(page, "btNext");
    });
    QStringList nested;
    user.Then("TfmWPSelectDSTDb1", [&](QWidget* page) {
        page->findChild<QRadioButton*>("rbNewDB")->setChecked(true);
        ThenBoxWithin(page, &nested);
        Click(page, "btNext");
    });
    user.Then("TfmWPSelectSRCDb1", [](QWidget* page) {
        page->findChild<QCheckBox*>("cbUseExternalMetadata")->setChecked(false);
        Click(page, "btNext");
    });
    user.ThenFile(source);
    user.Then("TfmwpExportStep1", [](QWidget* page) {
        // The choices recover makes: structure, rows under "More restored data", generators.
        page->findChild<QCheckBox*>("cbExportStructureToNewDB")->setChecked(true);
        page->findChild<QCheckBox*>("cbRestoreData")->setChecked(true);
        page->findChild<QRadioButton*>("rbMaxData")->setChecked(true);
        page->findChild<QCheckBox*>("cbRestoreGenerators")->setChecked(true);
        Click(page, "btNext");
    });
    window.WindowActions().wizard->trigger();
    QVERIFY(window.Destination().IsDestinationConnected());
    window.Disconnect();

    const test::CliRunner cli;
    const std::string byRecover = f.dir.File("recover.fdb");
    const auto run = cli.Run({"recover", source, "--to", byRecover});
    QVERIFY2(run.exitCode == 0, (run.out + run.err).c_str());

    const std::string wizardCopy = f.dir.Copy(byWizard, "wizard-look.fdb");
    const std::string recoverCopy = f.dir.Copy(byRecover, "recover-look.fdb");
    const QStringList made = Catalogue(wizardCopy);
    QVERIFY2(made.filter(" PRIMARY KEY ").size() == 3, qPrintable(made.join("\n")));
    QCOMPARE(made, Catalogue(recoverCopy));
    for (const std::string& table : oracle::UserTables(recoverCopy)) {
        if (table.rfind("TARNWIDGE$", 0) == 0) continue;
        const auto columns = oracle::TableColumns(recoverCopy, table);
        QCOMPARE(oracle::EngineRowTexts(wizardCopy, table, columns).size(), oracle::EngineRowTexts(recoverCopy, table, columns).size());
        QVERIFY2(oracle::EngineRowTexts(wizardCopy, table, columns) == oracle::EngineRowTexts(recoverCopy, table, columns), table.c_str());
    }
    const std::string gens = "SELECT GEN_ID(BIG_GEN, 0), GEN_ID(SMALL_GEN, 0) FROM RDB$DATABASE;";
    QCOMPARE(IsqlOnCopy(f, byWizard, gens), IsqlOnCopy(f, byRecover, gens));
}

KORVANDEL_SHELL_TEST_MAIN(WizardTest)
#include "wizard_test.moc"
