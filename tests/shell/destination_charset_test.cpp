// The destination browser's character set choice: 8-bit text of a NONE destination comes through the
// connection as stored, and is shown in the set the user picks. The engine says what the bytes read as in
// that set.
#include <QComboBox>
#include <QListWidget>
#include <QTableView>
#include <QTest>
#include <fstream>

#include "destination/dm_data.h"
#include "destination/fb_client.h"
#include "extract/data_preview.h"
#include "modal_testing.h"
#include "shell/destination_tab.h"
#include "support/test_support.h"

using namespace korvandel;
using korvandel::shell::DestinationTab;

namespace {

class ScriptedDialog : public fb::ConnectDialogDriver {
public:
    bool Run(fb::ConnectForm&, const std::string&, const std::function<bool()>& press) override { return press(); }
};

// "café 20€" and "Ærø" in WIN1252 bytes.
const char* const kWin1252[] = {"caf\xE9 20\x80", "\xC6r\xF8"};

// The engine's reading of the column as WIN1252, given back in UTF-8, on a copy of the database.
QStringList EngineAsWin1252(const test::TempDir& dir, const std::string& db) {
    const std::string copy = dir.Copy(db, "judge.fdb");
    const std::string script = dir.File("judge.sql");
    std::ofstream(script) << "CONNECT '" << copy << "';\nSET HEADING OFF;\nSET LIST OFF;\n"
                          << "SELECT '<' || CAST(S AS VARCHAR(40) CHARACTER SET WIN1252) || '>' FROM T ORDER BY ID;\n";
    const auto out = test::RunEngineTool("isql-fb", {"-q", "-ch", "UTF8", "-i", script});
    QStringList values;
    const QString text = QString::fromStdString(out.out);
    for (qsizetype at = text.indexOf('<'); at >= 0; at = text.indexOf('<', at + 1)) {
        values << text.mid(at + 1, text.indexOf('>', at) - at - 1);
    }
    return values;
}

int IndexOfCharset(QComboBox* box, int number) {
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemData(i).toInt() == number) return i;
    }
    return -1;
}

}  // namespace

class DestinationCharsetTest : public QObject {
    Q_OBJECT
private slots:
    void win1252TextOfANoneDestinationReadsRightOncePicked();
};

void DestinationCharsetTest::win1252TextOfANoneDestinationReadsRightOncePicked() {
    test::TestContext tc;
    const std::string path = tc.Dir().File("none.fdb");
    {
        fb::ConnectParams p;
        p.database = path;
        p.defaultCharset = "NONE";
        auto db = fb::Connection::Create(p);
        fb::Transaction t(*db, fb::Tpb::ReadCommittedWrite);
        fb::Statement(t, "CREATE TABLE T (ID INTEGER, S VARCHAR(20))").Execute();
        t.Commit();
        fb::Transaction fill(*db, fb::Tpb::ReadCommittedWrite);
        for (int i = 0; i < 2; ++i) {
            fb::Statement(fill, "INSERT INTO T VALUES (" + std::to_string(i) + ", '" + kWin1252[i] + "')").Execute();
        }
        fill.Commit();
    }
    const QStringList engine = EngineAsWin1252(tc.Dir(), path);
    QCOMPARE(engine, (QStringList{QString::fromUtf8("café 20€"), QString::fromUtf8("Ærø")}));

    fb::TdmData dm(tc.Ctx(), tc.Dir().Path().string());
    ScriptedDialog driver;
    bool quote = false;
    QVERIFY(dm.RunConnectDialog(driver, 3, 0x800C, 0, true, "", path, quote));
    DestinationTab tab(tc.Ctx(), dm);
    tab.RefreshAll();
    auto* charset = tab.findChild<QComboBox*>("cbDataCharset");
    QVERIFY(charset);
    QCOMPARE(charset->count(), int(DataCharsets().size()));
    const int asStored = IndexOfCharset(charset, 1);     // DEFAULT_CHARSET
    const int cyrillic = IndexOfCharset(charset, 204);   // RUSSIAN_CHARSET, WIN1251
    const int western = IndexOfCharset(charset, 0);      // ANSI_CHARSET, WIN1252
    QVERIFY(asStored >= 0 && cyrillic >= 0 && western >= 0);
    charset->setCurrentIndex(asStored);
    tab.findChild<QListWidget*>("lbTables")->setCurrentRow(0);
    QAbstractItemModel* content = tab.findChild<QTableView*>("dbgContent")->model();
    QCOMPARE(content->rowCount(), 2);
    const auto shown = [content] {
        return QStringList{content->index(0, 1).data().toString(), content->index(1, 1).data().toString()};
    };
    // As stored the bytes are no UTF-8: not what the engine reads; read as WIN1251 they are other letters.
    QVERIFY(shown() != engine);
    charset->setCurrentIndex(cyrillic);
    QVERIFY(shown() != engine);
    QCOMPARE(shown()[0], QString::fromUtf8("caf\xD0\xB9 20\xD0\x82"));
    // Picked WIN1252: the engine's reading.
    charset->setCurrentIndex(western);
    QCOMPARE(shown(), engine);
    dm.CloseDestination();
}

KORVANDEL_SHELL_TEST_MAIN(DestinationCharsetTest)
#include "destination_charset_test.moc"
