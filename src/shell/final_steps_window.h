#pragma once
// "Final Steps": the engine's gfix and gbak commands for the open database, ready to copy, and the button
// that runs them from the program.
#include <QDialog>
#include <string>

class QLineEdit;
class QPlainTextEdit;

namespace korvandel::shell {

class FinalStepsWindow : public QDialog {
    Q_OBJECT
public:
    // Closed with "Run these steps".
    static constexpr int kRun = 2;
    // database: the open database's first volume; empty when none is open (the commands then show
    // placeholders and nothing can be run).
    FinalStepsWindow(const std::string& database, QWidget* parent);
    // The window's text for a database and the new file its backup is restored into.
    static QString Text(const std::string& database, const std::string& newFile);
    std::string NewFile() const;

private:
    std::string database_;
    QLineEdit* newFile_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
};

}  // namespace korvandel::shell
