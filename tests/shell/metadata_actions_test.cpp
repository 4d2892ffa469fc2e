// The window's metadata actions over copies of the engine-made page4k.fdb: where the four actions stand
// and when they are enabled and checked, the damaged database's metadata and format blobs written into a
// chosen folder (after the question when it holds anything), that folder attached at once, and "Use
// External metadata" attaching a saved folder, a monitoring agent's snapshot list, or the metadata of a
// live database read through a connection of its own, every failed way leading back to the choice. What
// was written is compared with what isql-fb reads from a copy.
#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "metadata/external_metadata.h"
#include "shell/backuped_md_dialog.h"
#include "shell/database_tab.h"
#include "shell/main_window.h"
#include "shell/md_source_dialog.h"
#include "support/test_support.h"
#include "window_fixture.h"

using namespace korvandel;
using namespace korvandel::shell;
using korvandel::shell::testing::EmbeddedDialog;
using korvandel::shell::testing::Fixture;
using korvandel::shell::testing::ModalAnswerer;

namespace {

namespace fs = std::filesystem;

const QString kNotEmpty = "Destination directory is not empty!\nDo you want to extract anyway?";
const QString kLinkWarning =
    "Attention!\nThe linked metadata and the corrupted database \nhas to be of the same generation!\n\nNote that the "
    "restoration from backup will do cleanup \nand will produce the new (incorrect) version of the metadata!";

// What isql-fb prints for a query on a copy of the database, without headings, blanks folded.
QString Isql(const std::string& db, const std::string& query, const Fixture& f) {
    const std::string script = f.dir.File("query.sql");
    std::ofstream(script) << "SET HEADING OFF;\n" << query << "\n";
    const auto out = test::RunEngineToolOnCopy("isql-fb", {"-q", "-i", script}, {db});
    if (out.exitCode != 0) qWarning("%s", (out.out + out.err).c_str());
    return QString::fromStdString(out.out).simplified();
}

// Words in code-point order, joined by blanks.
QString Sorted(const QString& words) {
    QStringList list = words.split(' ', Qt::SkipEmptyParts);
    list.sort();
    return list.join(' ');
}

// The files of a folder, by name, sorted and joined by blanks.
QString FileNames(const fs::path& folder) {
    QStringList names;
    for (const auto& entry : fs::directory_iterator(folder)) names << QString::fromStdString(entry.path().filename().string());
    names.sort();
    return names.join(' ');
}

QStringList MenuTexts(const QMenu* menu) {
    QStringList out;
    for (const QAction* a : menu->actions()) out << (a->isSeparator() ? QString("-") : a->text());
    return out;
}

// The window over a copy of page4k.fdb.
struct Opened {
    Fixture f;
    std::unique_ptr<MainWindow> window;
    std::string db;
    explicit Opened(bool open = true) {
        window = std::make_unique<MainWindow>(f.setup);
        db = f.dir.Copy(test::EngineFixture("page4k.fdb"), "source.fdb");
        if (open && !window->OpenFile(db)) qFatal("source not opened");
    }
    const MainWindow::Actions& A() const { return window->WindowActions(); }
    TVizudizDBStructure& Model() { return window->Session().Model(); }
    std::string Folder(const std::string& name) const {
        fs::create_directories(f.dir.File(name));
        return f.dir.File(name);
    }
    // A name in the relation list that only a refill takes away.
    void Stale() { window->Session().Relations().MutableRows().front().name = "STALE"; }
    QStringList ListedNames() const {
        QStringList names;
        for (const RelationListRow& r : window->Session().Relations().Rows()) names << QString::fromStdString(r.name);
        const QAbstractItemModel* grid = window->findChild<QTableView*>("dbgRelList")->model();
        for (int row = 0; row < grid->rowCount(); ++row) names << grid->index(row, 1).data().toString();
        names.sort();
        return names;
    }
    QStringList AttachedRelations() const {
        QStringList names;
        for (const auto& [id, row] : window->Session().Model().External()->Relations()) names << QString::fromStdString(row.name);
        names.sort();
        return names;
    }
    // The wait window of the last operation: its title, and whether it offered a bar or "Terminate".
    QString WaitState() const {
        auto* wait = window->findChild<QDialog*>("waitWindow");
        if (!wait) return "none";
        return wait->windowTitle() + (wait->isVisible() ? " visible" : "") +
               (wait->findChild<QWidget*>("terminateButton")->isHidden() ? "" : " terminate") +
               (wait->findChild<QWidget*>("waitProgress")->isHidden() ? "" : " bar");
    }
};

QStringList Texts(const ModalAnswerer& answers) {
    QStringList out;
    for (const auto& b : answers.boxes) out << b.text;
    return out;
}
QStringList Titles(const ModalAnswerer& answers) {
    QStringList out;
    for (const auto& b : answers.boxes) out << b.title;
    return out;
}

// The answer to a folder dialog: its title checked, the folder chosen.
std::function<void(QWidget*)> ChooseFolder(const QString& title, const std::string& folder) {
    return [title, folder](QWidget* modal) {
        QCOMPARE(modal->windowTitle(), title);
        testing::ChooseFileInDialog(modal, QString::fromStdString(folder));
    };
}

std::function<void(QWidget*)> PickSource(QPushButton* (MdSourceDialog::*button)() const) {
    return [button](QWidget* modal) {
        if (auto* source = testing::ModalAs<MdSourceDialog>(modal)) (source->*button)()->click();
    };
}

// The list's folders, in the order shown.
QStringList ListedFolders(const BackupedMdDialog& dialog) {
    QStringList out;
    for (int i = 0; i < dialog.List()->topLevelItemCount(); ++i) out << dialog.List()->topLevelItem(i)->text(2);
    return out;
}

// OK on the folder of the list that the manual choice selected.
std::function<void(QWidget*)> TakeSelected(const std::string& folder) {
    return [folder](QWidget* modal) {
        auto* found = testing::ModalAs<BackupedMdDialog>(modal);
        if (!found) return;
        QCOMPARE(found->List()->currentItem()->text(2), QString::fromStdString(folder));
        found->OkButton()->click();
    };
}

// The connect dialog as a user fills it, recording what the window offered.
class LiveDialog : public EmbeddedDialog {
public:
    using EmbeddedDialog::EmbeddedDialog;
    fb::ConnectForm offered;
    bool Run(fb::ConnectForm& form, const std::string& caption, const std::function<bool()>& press) override {
        offered = form;
        return EmbeddedDialog::Run(form, caption, press);
    }
};

}  // namespace

class MetadataActionsTest : public QObject {
    Q_OBJECT
private slots:
    void actionsStandInTheirPlacesAndFollowWhatIsOpen();
    void extractionWritesIntoTheChosenFolderAfterItsQuestion();
    void extractAndUseAttachesWhatItWrote();
    void savedFilesAreListedAndAttachedAfterTheQuestion();
    void aFailedLoadLeadsBackToTheSourceChoice();
    void anExistingDatabaseIsReadThroughAConnectionOfItsOwn();
};

void MetadataActionsTest::actionsStandInTheirPlacesAndFollowWhatIsOpen() {
    Opened o(false);
    const MainWindow::Actions& a = o.A();
    const QList<QAction*> four = {a.useExtMetadata, a.extractAndUse, a.extractRdbFormats, a.extractAllMetadata};
    QStringList names;
    for (QAction* action : four) names << action->objectName();
    QCOMPARE(names, (QStringList{"acUseExtMetadata", "acExtractAndUse", "acExtractRDBFormats", "acExtractAllMetadata"}));

    // The menu opens with the two that attach metadata and ends with the two outputs.
    const QStringList menu = MenuTexts(o.window->findChild<QMenu*>("mmExtractExport"));
    QCOMPARE(menu.mid(0, 4), (QStringList{"Use &External metadata", "E&xtract and use own metadata", "-", "Export &Structure"}));
    QCOMPARE(menu.mid(menu.size() - 3), (QStringList{"Extract generators (sequences) into script",
                                                     "Ex&tract blobs of RDB$FORMATS", "Extract &Metadata"}));
    const QList<QAction*> tools = o.window->findChild<QToolBar*>("ActionToolBar1")->actions();
    QVERIFY(tools.indexOf(a.extractCurrent) < tools.indexOf(a.useExtMetadata));
    QVERIFY(tools.indexOf(a.useExtMetadata) < tools.indexOf(a.extractCurrentAsXml));
    QCOMPARE(a.useExtMetadata->iconText(), QString("Use External metadata"));
    QStringList popup;
    for (QAction* item : o.window->findChild<DatabaseTab*>()->RelationMenu()->actions()) {
        popup << (item->isSeparator() ? QString("-") : item->objectName());
    }
    QCOMPARE(popup, (QStringList{"miRefreshPreview", "miViewStructure", "acUseExtMetadata", "-", "miExportCurrent",
                                 "miDisableForExport"}));

    const auto enabled = [&] {
        QString state;
        for (QAction* action : four) state += action->isEnabled() ? '1' : '0';
        return state + (a.useExtMetadata->isChecked() ? " checked" : "");
    };
    QCOMPARE(enabled(), QString("0000"));
    QVERIFY(o.window->OpenFile(o.db));
    QCOMPARE(enabled(), QString("1111"));
    const std::string saved = o.Folder("saved");
    QVERIFY(o.Model().ExtractMetadataTo(saved, false).written);
    QVERIFY(o.Model().LoadExternalMetadata(saved, true));
    o.window->UpdateActions();
    QCOMPARE(enabled(), QString("1111 checked"));
    // Pressed while metadata is attached, it lets it go.
    a.useExtMetadata->trigger();
    QVERIFY(!o.Model().HasExternalMetadata());
    QCOMPARE(enabled(), QString("1111"));
    QVERIFY(o.Model().LoadExternalMetadata(saved, true));
    o.window->UpdateActions();
    o.window->CloseDatabase();
    QCOMPARE(enabled(), QString("0000"));
}

void MetadataActionsTest::extractionWritesIntoTheChosenFolderAfterItsQuestion() {
    Opened o;
    ModalAnswerer answers;
    const std::string out = o.Folder("out");
    answers.handlers.push_back(ChooseFolder("Select directory for extracted metadata", out));
    o.A().extractAllMetadata->trigger();
    QCOMPARE(answers.boxes.size(), std::size_t(1));  // only the folder
    QCOMPARE(FileNames(out), QString("RDBFORMATS database.txt generators.sql metadata.xml"));
    QCOMPARE(QString::fromStdString(test::ReadFileText(out + "/database.txt")), QString::fromStdString(o.db));
    const QString formats = Sorted(Isql(o.db, "SELECT RDB$RELATION_ID || '-' || RDB$FORMAT || '.blob' FROM RDB$FORMATS;", o.f));
    QVERIFY(!formats.isEmpty());
    QCOMPARE(FileNames(out + "/RDBFORMATS"), formats);
    QCOMPARE(QString::fromStdString(o.window->Session().RememberedFolder()), QString::fromStdString(out));
    QCOMPARE(o.WaitState(), QString("Extracting metadata"));
    QVERIFY(o.window->menuBar()->isEnabled() && o.window->centralWidget()->isEnabled());

    // A folder holding only an empty folder is not empty: answered No, nothing is written and the
    // remembered folder stays; answered Yes, the format blobs alone go there.
    const std::string full = o.Folder("full/inner");
    const std::string fullParent = fs::path(full).parent_path().string();
    struct Case {
        QAction* action;
        const char* title;
        const char* answer;
        QString files;
        QString remembered;
        QString wait;
    };
    const Case cases[] = {
        {o.A().extractAllMetadata, "Select directory for extracted metadata", "No", "inner", QString::fromStdString(out),
         "none"},
        {o.A().extractRdbFormats, "Select directory to store rdb$formats", "Yes", formats + " inner",
         QString::fromStdString(fullParent), "Extracting rdb$formats (metadata)"},
    };
    for (const Case& c : cases) {
        answers.boxes.clear();
        answers.handlers.push_back(ChooseFolder(c.title, fullParent));
        answers.buttons = {c.answer};
        c.action->trigger();
        QCOMPARE(Texts(answers), (QStringList{"", kNotEmpty}));
        QCOMPARE(FileNames(fullParent), Sorted(c.files));
        QCOMPARE(QString::fromStdString(o.window->Session().RememberedFolder()), c.remembered);
        QCOMPARE(o.WaitState(), c.wait);
    }
    // Logged by the whole folder's extraction and by the formats action.
    const QString log = QString::fromStdString(test::ReadFileText(o.f.setup.logFile));
    QCOMPARE(log.count("Extracted " + QString::number(formats.split(' ').size()) + " blobs of rdb$formats"), qsizetype(2));
}

void MetadataActionsTest::extractAndUseAttachesWhatItWrote() {
    Opened o;
    ModalAnswerer answers;
    const QStringList listed = o.ListedNames();
    const std::string own = o.Folder("own");
    o.Stale();
    answers.handlers.push_back(ChooseFolder("Select directory for extracted metadata", own));
    o.A().extractAndUse->trigger();
    QCOMPARE(answers.boxes.size(), std::size_t(1));  // attached without a question
    QVERIFY(o.Model().HasExternalMetadata());
    QCOMPARE(QString::fromStdString(o.Model().External()->Folder()), QString::fromStdString(own));
    QVERIFY(o.A().useExtMetadata->isChecked());
    QCOMPARE(o.ListedNames(), listed);
    // The damaged database's own folder names every relation, the system ones too.
    QCOMPARE(o.AttachedRelations().join(' '), Sorted(Isql(o.db, "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS;", o.f)));

    // While it is attached the own metadata can not be written: the refusal, and nothing else happens.
    const std::string again = o.Folder("again");
    answers.boxes.clear();
    answers.handlers.push_back(ChooseFolder("Select directory for extracted metadata", again));
    o.A().extractAndUse->trigger();
    QCOMPARE(Texts(answers), (QStringList{"", "Can't extract source metadata while external metadata are included!"}));
    QCOMPARE(FileNames(again), QString());
    QCOMPARE(QString::fromStdString(o.Model().External()->Folder()), QString::fromStdString(own));

    // "Use External metadata" lets it go and fills the list again.
    o.Stale();
    answers.boxes.clear();
    o.A().useExtMetadata->trigger();
    QVERIFY(answers.boxes.empty());
    QVERIFY(!o.Model().HasExternalMetadata());
    QVERIFY(!o.A().useExtMetadata->isChecked());
    QCOMPARE(o.ListedNames(), listed);
    QCOMPARE(o.window->PanelText(4), QString("Done."));
}

void MetadataActionsTest::savedFilesAreListedAndAttachedAfterTheQuestion() {
    Opened o;
    ModalAnswerer answers;
    const std::string saved = o.Folder("saved");
    QVERIFY(o.Model().ExtractMetadataTo(saved, false).written);
    // The monitoring agent keeps one snapshot with a database name and one without.
    const fs::path agent = o.f.dir.Path() / "agent" / "db_host" / "emp.fdb" / "Metadata";
    fs::create_directories(agent / "2024.01.01_00h00m00s");
    fs::create_directories(agent / "2024.02.02_00h00m00s");
    std::ofstream(agent / "2024.02.02_00h00m00s" / "database.txt") << "zz-emp.fdb";
    std::ofstream(o.f.dir.File("aconfig.ini")) << "[SERVICE]\nSVOutputRootDir=" << o.f.dir.File("agent")
                                                << "\n[DB1]\nServerName=db/host\nDBName=emp.fdb\n";
    const QString snapshot = QString::fromStdString((agent / "2024.02.02_00h00m00s").string());

    const auto stale = o.ListedNames();
    o.Stale();
    answers.buttons = {"OK", "Yes"};
    answers.handlers.push_back(PickSource(&MdSourceDialog::FilesButton));
    answers.handlers.push_back(ChooseFolder("Select directory with metadata", saved));
    answers.handlers.push_back([&](QWidget* modal) {
        auto* found = testing::ModalAs<BackupedMdDialog>(modal);
        if (!found) return;
        QStringList headers;
        for (int c = 0; c < 3; ++c) headers << found->List()->headerItem()->text(c);
        QCOMPARE(headers, (QStringList{"Database", "Snapshot", "Metadata Folder"}));
        // In the order of their database names; the folder chosen by hand is selected.
        QCOMPARE(ListedFolders(*found), (QStringList{QString::fromStdString(saved), snapshot}));
        QCOMPARE(found->List()->topLevelItem(0)->text(0), QString::fromStdString(o.db));
        QCOMPARE(found->List()->topLevelItem(1)->text(0), QString("zz-emp.fdb"));
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(found->List()->topLevelItem(1)->text(1)).hasMatch());
        QVERIFY(found->OkButton()->isEnabled());
        found->List()->clearSelection();
        QVERIFY(!found->OkButton()->isEnabled());
        found->List()->setCurrentItem(found->List()->topLevelItem(0));
        QVERIFY(found->OkButton()->isEnabled());
        found->OkButton()->click();
    });
    o.A().useExtMetadata->trigger();

    QCOMPARE(Titles(answers), (QStringList{"Tarnwidge Korvandel", "Link external metadata", "Select directory with metadata",
                                           "Found Backuped Metadata", "Loading External Metadata"}));
    QCOMPARE(answers.boxes.front().text, kLinkWarning);
    QVERIFY2(answers.boxes.back().text.startsWith("Loading metadata\nDatabase: " + QString::fromStdString(o.db) + "\n"),
             qPrintable(answers.boxes.back().text));
    QVERIFY(answers.handlers.empty() && answers.buttons.empty());
    QVERIFY(o.Model().HasExternalMetadata());
    QCOMPARE(QString::fromStdString(o.Model().External()->Folder()), QString::fromStdString(saved));
    QVERIFY(o.A().useExtMetadata->isChecked());
    QCOMPARE(o.ListedNames(), stale);
    QCOMPARE(QString::fromStdString(o.window->Session().RememberedFolder()), QString::fromStdString(saved));
    QCOMPARE(o.WaitState(), QString("Loading and applying metadata"));
    QCOMPARE(o.window->PanelText(4), QString("Done."));
    QVERIFY(test::ReadFileText(o.f.setup.logFile).find("Metadata loading complete. Applying...") != std::string::npos);
}

void MetadataActionsTest::aFailedLoadLeadsBackToTheSourceChoice() {
    Opened o;
    ModalAnswerer answers;
    const std::string saved = o.Folder("saved");
    QVERIFY(o.Model().ExtractMetadataTo(saved, false).written);
    const std::string nameOnly = o.Folder("name-only");
    std::ofstream(nameOnly + "/database.txt") << "only a name";
    const std::string bare = o.Folder("bare");

    // Refused at the question; a folder without metadata files; a folder the list does not take; then Cancel.
    answers.buttons = {"OK", "No", "OK"};
    for (const std::string& folder : {saved, nameOnly, bare}) {
        answers.handlers.push_back(PickSource(&MdSourceDialog::FilesButton));
        answers.handlers.push_back(ChooseFolder("Select directory with metadata", folder));
        if (folder != bare) answers.handlers.push_back(TakeSelected(folder));
    }
    answers.handlers.push_back([](QWidget* modal) {
        auto* found = testing::ModalAs<BackupedMdDialog>(modal);
        if (!found) return;
        QCOMPARE(found->List()->topLevelItemCount(), 0);
        QVERIFY(!found->OkButton()->isEnabled());
        found->reject();
    });
    answers.handlers.push_back(PickSource(&MdSourceDialog::CancelButton));
    o.A().useExtMetadata->trigger();

    QCOMPARE(Titles(answers),
             (QStringList{"Tarnwidge Korvandel", "Link external metadata", "Select directory with metadata",
                          "Found Backuped Metadata", "Loading External Metadata", "Link external metadata",
                          "Select directory with metadata", "Found Backuped Metadata", "Loading metadata",
                          "Link external metadata", "Select directory with metadata", "Found Backuped Metadata",
                          "Link external metadata"}));
    QCOMPARE(answers.boxes[8].text, QString("No (json or xml) metadata files found!"));
    QVERIFY(answers.handlers.empty() && answers.buttons.empty());
    QVERIFY(!o.Model().HasExternalMetadata());
    QVERIFY(!o.A().useExtMetadata->isChecked());
}

void MetadataActionsTest::anExistingDatabaseIsReadThroughAConnectionOfItsOwn() {
    Opened o;
    ModalAnswerer answers;
    // A destination is connected, and stays so: the live database gets a connection of its own.
    const std::string dest = o.f.dir.Copy(test::EngineFixture("page4k.fdb"), "dest.fdb");
    EmbeddedDialog destination(dest);
    o.window->SetDialogDriver(&destination);
    answers.buttons = {"Yes"};  // the status table may be made
    QVERIFY(o.window->ConnectDestination());

    const std::string live = o.f.dir.Copy(test::EngineFixture("page4k.fdb"), "live.fdb");
    LiveDialog dialog(live);
    o.window->SetDialogDriver(&dialog);
    const std::string meta = o.Folder("meta");
    answers.boxes.clear();
    answers.buttons = {"OK"};
    // Cancelled at the folder, back to the choice; then through to the end.
    answers.handlers.push_back(PickSource(&MdSourceDialog::DatabaseButton));
    answers.handlers.push_back([](QWidget* modal) {
        QCOMPARE(modal->windowTitle(), QString("Select directory for metadata"));
        testing::CloseModal(modal);
    });
    answers.handlers.push_back(PickSource(&MdSourceDialog::DatabaseButton));
    answers.handlers.push_back(ChooseFolder("Select directory for metadata", meta));
    o.A().useExtMetadata->trigger();

    QCOMPARE(Titles(answers), (QStringList{"Tarnwidge Korvandel", "Link external metadata", "Select directory for metadata",
                                           "Link external metadata", "Select directory for metadata"}));
    QCOMPARE(dialog.captions.size(), std::size_t(2));
    QCOMPARE(QString::fromStdString(dialog.pathOffered), QString::fromStdString(o.db));
    QCOMPARE(QString::fromStdString(dialog.offered.sqlDialect), QString("3"));
    QCOMPARE(QString::fromStdString(dialog.offered.characterSet), QString("NONE"));
    QVERIFY(dialog.offered.keepForcedWrites && !dialog.offered.createMode);

    // Written into a folder named after the moment, attached without the question.
    QVERIFY(o.Model().HasExternalMetadata());
    const fs::path folder = o.Model().External()->Folder();
    QCOMPARE(QString::fromStdString(folder.parent_path().string()), QString::fromStdString(meta));
    QVERIFY2(QRegularExpression("^\\d{4}\\.\\d\\d\\.\\d\\d_\\d\\dh\\d\\dm\\d\\ds$")
                 .match(QString::fromStdString(folder.filename().string())).hasMatch(),
             folder.c_str());
    QCOMPARE(QString::fromStdString(o.window->Session().RememberedFolder()), QString::fromStdString(folder.string()));
    QCOMPARE(QString::fromStdString(test::ReadFileText((folder / "database.txt").string())), QString::fromStdString(live));
    // A live database's folder names its user tables.
    QCOMPARE(o.AttachedRelations().join(' '),
             Sorted(Isql(live, "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 AND "
                               "RDB$VIEW_BLR IS NULL;", o.f)));
    QCOMPARE(FileNames(folder / "RDBFORMATS"),
             Sorted(Isql(live, "SELECT RDB$RELATION_ID || '-' || RDB$FORMAT || '.blob' FROM RDB$FORMATS;", o.f)));
    QVERIFY(o.A().useExtMetadata->isChecked());

    QVERIFY(o.window->Destination().IsDestinationConnected());
    QVERIFY(o.window->RunContext().options.IsDestinationConnected());
    o.window->Disconnect();
}

KORVANDEL_SHELL_TEST_MAIN(MetadataActionsTest)
#include "metadata_actions_test.moc"
