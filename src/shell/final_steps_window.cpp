/*
 * Shows the final repair commands for a database as text and lets the user ask for them to be run.
 * Text walks the template lines and replaces each line that is exactly "{n}" with the command line
 * of the n-th step from FinalStepsFor. The constructor rebuilds that text on every edit of the
 * new-file field. The dialog closes with kRun from the run button, which is enabled only when a
 * database path was given.
 */
#include "repair/final_steps.h"

#include "shell/final_steps_window.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/final_steps_texts.h"

namespace korvandel::shell {

namespace {
QString Shown(const char* text) { return QString::fromUtf8(text); }
}  // namespace

QString FinalStepsWindow::Text(const std::string& database, const std::string& newFile) {
    // The tools by the names a user types; the program itself runs them by their full paths.
    const std::vector<FinalStep> steps = FinalStepsFor("gfix", "gbak", "", database, newFile);
    QString text;
    for (const char* line : text::kFinalStepsLines) {
        QString shown = Shown(line);
        for (std::size_t i = 0; i < steps.size(); ++i) {
            // Only a line that is exactly "{n}" is replaced. A placeholder with no matching step
            // stays as literal text.
            if (shown == QString("{%1}").arg(i + 1)) shown = QString::fromStdString(ShellCommandLine(steps[i].args));
        }
        text += shown + "\n";
    }
    return text;
}

FinalStepsWindow::FinalStepsWindow(const std::string& database, QWidget* parent) : QDialog(parent), database_(database) {
    setObjectName("TfmFinalSteps");
    setWindowTitle(Shown(text::kFinalStepsTitle));
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    // Without a database the commands and the default new file are built from the placeholder
    // path.
    const std::string shownDatabase = database.empty() ? std::string(text::kFinalStepsPlaceholder) : database;
    text_ = new QPlainTextEdit(this);
    text_->setObjectName("memoFinalSteps");
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(text_, 1);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(Shown(text::kFinalStepsNewFile), this));
    newFile_ = new QLineEdit(QString::fromStdString(DefaultNewDatabase(shownDatabase)), this);
    newFile_->setObjectName("edNewFile");
    row->addWidget(newFile_, 1);
    layout->addLayout(row);
    // The lambda captures the shown path by value, because the local variable ends with the
    // constructor.
    const auto refresh = [this, shownDatabase] { text_->setPlainText(Text(shownDatabase, NewFile())); };
    connect(newFile_, &QLineEdit::textChanged, this, refresh);
    refresh();

    auto* attention = new QLabel(Shown(text::kFinalStepsAttention), this);
    attention->setObjectName("laAttention");
    attention->setWordWrap(true);
    attention->setStyleSheet("color: red; font-weight: bold;");
    layout->addWidget(attention);
    auto* buttons = new QDialogButtonBox(this);
    auto* run = buttons->addButton(Shown(text::kFinalStepsRun), QDialogButtonBox::ActionRole);
    run->setObjectName("btRun");
    // Tests the real path, not the shown one, so the placeholder can never be run.
    run->setEnabled(!database.empty());
    connect(run, &QPushButton::clicked, this, [this] { done(kRun); });
    auto* close = buttons->addButton(Shown(text::kFinalStepsClose), QDialogButtonBox::AcceptRole);
    close->setObjectName("btClose");
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(900, 600);
}

// Surrounding spaces are trimmed before the name reaches the commands.
std::string FinalStepsWindow::NewFile() const { return newFile_->text().trimmed().toStdString(); }

}  // namespace korvandel::shell
