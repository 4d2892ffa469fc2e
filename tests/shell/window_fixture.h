// What the window tests share: a window whose files all live in one temporary folder, and (from
// modal_testing.h) a user answering its modal windows.
#pragma once

#include <QSettings>
#include <QString>
#include <fstream>
#include <string>

#include "destination/client_library.h"
#include "destination/connect_form.h"
#include "modal_testing.h"
#include "shell/main_window.h"
#include "support/test_support.h"

namespace korvandel::shell::testing {

// A window whose every place is inside dir.
struct Fixture {
    test::TempDir dir;
    WindowSetup setup;
    Fixture() {
        setup.logFile = dir.File("logs/run.LOG");
        setup.settingsFile = QString::fromStdString(dir.File("settings.ini"));
        setup.keyFile = QString::fromStdString(dir.File("keys/settings.key"));
        setup.blobTempFolder = QString::fromStdString(dir.File("private/Extracted_BLOB"));
        setup.programFolder = dir.Path().string();
        setup.blobsToTrash = false;
        // The fixtures' ODS and page size are clear: no dialog needs to confirm them.
        Store("InvokeDBParamDialog2", false);
    }
    void Store(const char* name, const QVariant& value) {
        QSettings settings(setup.settingsFile, QSettings::IniFormat);
        settings.setValue(QString("Reduvozor/") + name, value);
    }
    QVariant Stored(const char* name) {
        QSettings settings(setup.settingsFile, QSettings::IniFormat);
        return settings.value(QString("Reduvozor/") + name);
    }
};

// What isql-fb prints (the engine as the judge) for a query on a copy of the database, without headings.
inline QString IsqlOnCopy(const Fixture& f, const std::string& db, const std::string& query) {
    static int n = 0;
    const std::string copy = f.dir.Copy(db, "look" + std::to_string(++n) + ".fdb");
    const std::string script = f.dir.File("look.sql");
    std::ofstream(script) << "CONNECT '" << copy << "';\nSET HEADING OFF;\n" << query << "\n";
    const auto out = test::RunEngineTool("isql-fb", {"-q", "-i", script});
    if (out.exitCode != 0) qWarning("%s", (out.out + out.err).c_str());
    return QString::fromStdString(out.out).simplified();
}

// The user at the destination dialog: an embedded database at path, one press.
class EmbeddedDialog : public fb::ConnectDialogDriver {
public:
    explicit EmbeddedDialog(std::string path) : path_(std::move(path)) {}
    std::vector<std::string> captions;
    std::string pathOffered;
    fb::ServerType serverTypeOffered = fb::ServerType::External;
    // Only the path is typed: the server type and library stay as the dialog offers them.
    bool asOffered = false;

    bool Run(fb::ConnectForm& form, const std::string& caption, const std::function<bool()>& press) override {
        captions.push_back(caption);
        pathOffered = form.dbPath;
        serverTypeOffered = form.serverType;
        if (!asOffered) fb::ChooseServerType(form, fb::ServerType::Integrated3, "");
        if (form.library.empty()) form.library = fb::LinkedClientPath();
        form.dbPath = path_;
        return press();
    }

private:
    std::string path_;
};

}  // namespace korvandel::shell::testing
