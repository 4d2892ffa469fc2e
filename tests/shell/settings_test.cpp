// The stored options: first start, the round trip under the exact value names, the values that are
// written but never read, strict reading, and the destination password that is never kept in clear.
#include <QFile>
#include <QSettings>
#include <QtTest>
#include <sys/stat.h>

#include "modal_testing.h"
#include "shell/settings.h"
#include "support/test_support.h"

using namespace korvandel;
using namespace korvandel::shell;

namespace {

// The settings file and the key both live under one temporary folder, so each test starts with no
// stored values and no key.
QString Ini(const test::TempDir& dir) { return QString::fromStdString(dir.File("settings.ini")); }
// A new vault is built on every call. Only the shared key path ties a save to the loads that
// follow it.
PasswordVault Vault(const test::TempDir& dir) { return PasswordVault(QString::fromStdString(dir.File("keys/settings.key"))); }

}  // namespace

class SettingsTest : public QObject {
    Q_OBJECT
private slots:
    void firstStartTakesDefaultsAndResetsTheFive();
    void roundTripUsesTheStoredNamesAndForgetsOldVersions();
    void numbersAreTakenOnlyWhereTheyMeanSomething();
    void isqlOfAnotherPlatformReadsAsThisOnes();
    void aBadValueStopsReadingAndIsReported();
    void passwordIsSealedWithAPrivateKey();
};

void SettingsTest::firstStartTakesDefaultsAndResetsTheFive() {
    test::TempDir dir;
    QSettings settings(Ini(dir), QSettings::IniFormat);
    Options options;
    // What a previous read may have left: the five values reset before reading, and one that is not.
    options.pathToISQL = "/opt/fb/bin/isql";
    options.showAllRels = true;
    options.dataCharset = 4;
    options.commitCnt = 7;
    options.oldVersions = true;
    options.exportUTF8 = true;
    Places places;
    // An empty file is not an error: LoadSettings returns no message.
    QCOMPARE(LoadSettings(settings, options, places, Vault(dir)), std::nullopt);
    QCOMPARE(options.pathToISQL, std::string("isql-fb"));
    QCOMPARE(options.showAllRels, false);
    QCOMPARE(options.dataCharset, 0);
    QCOMPARE(options.commitCnt, 1000);
    QCOMPARE(options.oldVersions, false);
    QCOMPARE(options.exportUTF8, true);  // no stored key: the control keeps what it had

    // A fresh Options loaded from the empty file shows the remaining defaults. The destination
    // password is the built-in default because no sealed value is stored.
    Options fresh;
    QCOMPARE(LoadSettings(settings, fresh, places, Vault(dir)), std::nullopt);
    QVERIFY(fresh.hideWrongTr);
    QVERIFY(!fresh.correctWrongDateTime);
    QVERIFY(fresh.logRecordsErrors);
    QCOMPARE(fresh.destinationPassword, std::string("pebbleoak"));
}

void SettingsTest::roundTripUsesTheStoredNamesAndForgetsOldVersions() {
    test::TempDir dir;
    // Every field is moved off its default so the read-back can tell a stored value from a
    // default.
    Options written;
    written.logNullingFields = true;
    written.logRecordsErrors = false;
    written.hideWrongTr = false;
    written.showAllRels = true;
    written.dataCharset = 3;
    written.invokeDialogOnDBOpen = false;
    written.commitCnt = 250;
    written.exportUTF8 = true;
    written.pathToISQL = "/usr/bin/isql-fb";
    written.manualSetMaxPageSlotCount = true;
    written.manualMaxPageSlotCount = "77";
    written.allowSelectDstDBBeforeSrc = true;
    written.trimRDBDescFC = true;
    written.trimRDBDescFCLimit = 40;
    written.substituteDefaultValuesForNullFields = true;
    written.substOnlyNotNullDefaults = true;
    written.oldVersions = true;
    written.correctWrongDateTime = true;
    const Places places{"/data/damaged", "/data/scripts"};
    {
        QSettings settings(Ini(dir), QSettings::IniFormat);
        // The saving QSettings is scoped so it is destroyed, and the file written, before the raw
        // reader opens it.
        QCOMPARE(SaveSettings(settings, written, places, Vault(dir)), std::nullopt);
    }

    // The file as another program reads it: every value under its own name and type.
    QSettings raw(Ini(dir), QSettings::IniFormat);
    // All values sit under the Reduvozor group with fixed names; some carry a prefix such as
    // DECODE- or EXPORT-, others none.
    raw.beginGroup("Reduvozor");
    // Both sides are compared through toString, so 77 stored from the text "77" matches whichever
    // type the file gives back.
    const std::vector<std::pair<const char*, QVariant>> expected = {
        {"DECODE-LogNullingFields", true},  {"DECODE-LogRecordsErrors", false},
        {"REPAIR-cbHideWrongTr", false},    {"PREVIEW-ShowAll", true},
        {"PREVIEW-Charset", 3},             {"InvokeDBParamDialog2", false},
        {"EXPORT-CommitGroup", 250},        {"EXPORT-UTF8-Convert", true},
        {"PATH-isql.exe", "/usr/bin/isql-fb"},
        {"EXPORT-ManualPageSlotSize", 77},  {"cbAllowSelectDstDBBeforeSrc", true},
        {"trimrdbdescblob", true},          {"rdbdescrlimit", 40},
        {"cbSubstituteDefaultValuesForNullFields", true},
        {"cbSubstOnlyNotNullDefaults", true},
        {"EXPORT-OldVersions", true},       {"DECODE-CorrectWrongDateTime", true},
    };
    for (const auto& [name, value] : expected) {
        // Presence is checked first, so a missing key is reported by its name rather than as an
        // empty value.
        QVERIFY2(raw.contains(name), name);
        QCOMPARE(raw.value(name).toString(), value.toString());
    }

    QSettings settings(Ini(dir), QSettings::IniFormat);
    Options read;
    Places readPlaces;
    QCOMPARE(LoadSettings(settings, read, readPlaces, Vault(dir)), std::nullopt);
    // oldVersions is stored as true but always reads back false.
    Options expectedRead = written;
    expectedRead.oldVersions = false;  // stored, but every run starts without old versions
    QCOMPARE(read.logNullingFields, expectedRead.logNullingFields);
    QCOMPARE(read.logRecordsErrors, expectedRead.logRecordsErrors);
    QCOMPARE(read.hideWrongTr, expectedRead.hideWrongTr);
    QCOMPARE(read.showAllRels, expectedRead.showAllRels);
    QCOMPARE(read.dataCharset, expectedRead.dataCharset);
    QCOMPARE(read.invokeDialogOnDBOpen, expectedRead.invokeDialogOnDBOpen);
    QCOMPARE(read.commitCnt, expectedRead.commitCnt);
    QCOMPARE(read.exportUTF8, expectedRead.exportUTF8);
    QCOMPARE(read.pathToISQL, expectedRead.pathToISQL);
    // The slot count is kept as text; ManualSlotCount gives it as the number 77.
    QCOMPARE(read.ManualSlotCount(), 77);
    QCOMPARE(read.allowSelectDstDBBeforeSrc, expectedRead.allowSelectDstDBBeforeSrc);
    QCOMPARE(read.trimRDBDescFC, expectedRead.trimRDBDescFC);
    QCOMPARE(read.trimRDBDescFCLimit, expectedRead.trimRDBDescFCLimit);
    QCOMPARE(read.substituteDefaultValuesForNullFields, expectedRead.substituteDefaultValuesForNullFields);
    QCOMPARE(read.substOnlyNotNullDefaults, expectedRead.substOnlyNotNullDefaults);
    QCOMPARE(read.oldVersions, false);
    QCOMPARE(read.correctWrongDateTime, expectedRead.correctWrongDateTime);
    QCOMPARE(readPlaces.databases, places.databases);
    QCOMPARE(readPlaces.scripts, places.scripts);
}

void SettingsTest::numbersAreTakenOnlyWhereTheyMeanSomething() {
    struct Case {
        const char* commitGroup;
        const char* slotSize;  // nullptr: missing
        int commitCnt;
        bool slotOverride;
        std::string slotText;
    };
    // Commit groups of 0 and -5 fall back to 1000, while 1 and 4000 are taken as given. A slot
    // size of 250 turns the override on. 0, -3 or a missing value turn it off, the stored text is
    // kept as read, and a missing value reads as "0".
    const Case cases[] = {
        {"0", "0", 1000, false, "0"},
        {"-5", nullptr, 1000, false, "0"},
        {"1", "250", 1, true, "250"},
        {"4000", "-3", 4000, false, "-3"},
    };
    for (const Case& c : cases) {
        // Each case gets its own folder, so no value leaks from one case into the next.
        test::TempDir dir;
        {
            QSettings settings(Ini(dir), QSettings::IniFormat);
            settings.setValue("Reduvozor/EXPORT-CommitGroup", c.commitGroup);
            if (c.slotSize) settings.setValue("Reduvozor/EXPORT-ManualPageSlotSize", c.slotSize);
        }
        QSettings settings(Ini(dir), QSettings::IniFormat);
        Options options;
        // Starting with the override on shows that the loader itself switched it off wherever a
        // case expects false.
        options.manualSetMaxPageSlotCount = true;  // a missing value means 0: the override goes off
        Places places;
        QCOMPARE(LoadSettings(settings, options, places, Vault(dir)), std::nullopt);
        QCOMPARE(options.commitCnt, c.commitCnt);
        QCOMPARE(options.manualSetMaxPageSlotCount, c.slotOverride);
        QCOMPARE(options.manualMaxPageSlotCount, c.slotText);
    }
}

void SettingsTest::isqlOfAnotherPlatformReadsAsThisOnes() {
    // nullptr: nothing stored. "isql.exe" is what the product stored where it ran on another platform.
    const std::pair<const char*, std::string> cases[] = {
        {nullptr, "isql-fb"},
        {"isql.exe", "isql-fb"},
        {"/opt/firebird/bin/isql", "/opt/firebird/bin/isql"},
        {"isql", "isql"},
        {"C:/Firebird/bin/isql.exe", "C:/Firebird/bin/isql.exe"},  // a path someone chose stays theirs
    };
    // Only the bare "isql.exe" becomes "isql-fb"; every other stored path, a Windows-style one
    // included, is kept. Each case also stores a commit group of 5, so commitCnt proves the file
    // was read even when nothing is stored for isql.
    for (const auto& [stored, expected] : cases) {
        test::TempDir dir;
        {
            QSettings settings(Ini(dir), QSettings::IniFormat);
            settings.setValue("Reduvozor/EXPORT-CommitGroup", 5);
            if (stored) settings.setValue("Reduvozor/PATH-isql.exe", stored);
        }
        QSettings settings(Ini(dir), QSettings::IniFormat);
        Options options;
        Places places;
        QCOMPARE(LoadSettings(settings, options, places, Vault(dir)), std::nullopt);
        QCOMPARE(options.commitCnt, 5);  // the group was read
        QCOMPARE(options.pathToISQL, expected);
    }
}

void SettingsTest::aBadValueStopsReadingAndIsReported() {
    test::TempDir dir;
    {
        QSettings settings(Ini(dir), QSettings::IniFormat);
        // "true" reads as a boolean and "perhaps" does not. Reading stops at the bad key, and the
        // error names it.
        settings.setValue("Reduvozor/DECODE-LogNullingFields", "true");
        settings.setValue("Reduvozor/REPAIR-cbHideWrongTr", "perhaps");
        settings.setValue("Reduvozor/PREVIEW-ShowAll", "true");  // after the bad one: never read
    }
    QSettings settings(Ini(dir), QSettings::IniFormat);
    Options options;
    Places places;
    const auto error = LoadSettings(settings, options, places, Vault(dir));
    QVERIFY(error.has_value());
    QVERIFY2(error->find("REPAIR-cbHideWrongTr") != std::string::npos, error->c_str());
    // The value read before the bad key is kept. hideWrongTr keeps its default, true, and
    // showAllRels stays false because its key was never reached.
    QCOMPARE(options.logNullingFields, true);
    QCOMPARE(options.hideWrongTr, true);
    QCOMPARE(options.showAllRels, false);
}

void SettingsTest::passwordIsSealedWithAPrivateKey() {
    test::TempDir dir;
    Options written;
    written.destinationPassword = "Gr4nite-Pebble!";
    {
        QSettings settings(Ini(dir), QSettings::IniFormat);
        QCOMPARE(SaveSettings(settings, written, {}, Vault(dir)), std::nullopt);
    }
    // The raw file is searched for the password in clear, in Base64, and for the built-in default,
    // so none of these forms may be stored as readable text.
    const std::string file = test::ReadFileText(Ini(dir).toStdString());
    QVERIFY(file.find("Gr4nite-Pebble!") == std::string::npos);
    QVERIFY(file.find(QByteArray("Gr4nite-Pebble!").toBase64().toStdString()) == std::string::npos);
    QVERIFY(file.find("pebbleoak") == std::string::npos);

    // Mask 0777 checks every permission bit of the key file, which must be 0600. Mask 077 checks
    // only the group and other bits of the key folder, which must all be clear.
    struct stat st {};
    QCOMPARE(::stat(dir.File("keys/settings.key").c_str(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0600);
    QCOMPARE(::stat(dir.File("keys").c_str(), &st), 0);
    QCOMPARE(int(st.st_mode & 077), 0);

    {
        QSettings settings(Ini(dir), QSettings::IniFormat);
        Options read;
        Places places;
        // With the same key, the sealed value opens to the original password.
        QCOMPARE(LoadSettings(settings, read, places, Vault(dir)), std::nullopt);
        QCOMPARE(read.destinationPassword, written.destinationPassword);
    }
    // Another user's key, a key others can read, or a changed value: the built-in default stays.
    {
        // A vault in another folder has no key. Loading still succeeds, the default stays, and
        // reading creates no key file.
        test::TempDir other;
        QSettings settings(Ini(dir), QSettings::IniFormat);
        Options read;
        Places places;
        QCOMPARE(LoadSettings(settings, read, places, Vault(other)), std::nullopt);
        QCOMPARE(read.destinationPassword, std::string("pebbleoak"));
        QVERIFY(!QFile::exists(QString::fromStdString(other.File("keys/settings.key"))));  // reading makes no key
    }
    {
        ::chmod(dir.File("keys/settings.key").c_str(), 0644);
        // With the key readable by group and others, the vault refuses it and the default stays.
        // The mode is put back afterwards so the last block can use the key.
        QSettings settings(Ini(dir), QSettings::IniFormat);
        Options read;
        Places places;
        LoadSettings(settings, read, places, Vault(dir));
        QCOMPARE(read.destinationPassword, std::string("pebbleoak"));
        ::chmod(dir.File("keys/settings.key").c_str(), 0600);
    }
    {
        QSettings settings(Ini(dir), QSettings::IniFormat);
        // The sealed value is "v1:" followed by Base64. One bit of the decoded byte at index 20 is
        // flipped and written back, and the changed value must not open.
        QString sealed = settings.value("Reduvozor/DEST-DefaultPasswordSealed").toString();
        QVERIFY(sealed.startsWith("v1:"));
        QByteArray raw = QByteArray::fromBase64(sealed.mid(3).toLatin1());
        raw[20] = char(raw[20] ^ 0x01);
        settings.setValue("Reduvozor/DEST-DefaultPasswordSealed", "v1:" + QString::fromLatin1(raw.toBase64()));
        Options read;
        Places places;
        LoadSettings(settings, read, places, Vault(dir));
        QCOMPARE(read.destinationPassword, std::string("pebbleoak"));
    }
}

KORVANDEL_SHELL_TEST_MAIN(SettingsTest)
#include "settings_test.moc"
