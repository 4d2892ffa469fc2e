#pragma once
// The "DirectFix" page of the source database's view: the log of Direct Diagnose and Direct Fix as the
// core reports it (UiServices' DirectFix hooks), its conclusions apart, and the button that saves it.
// The log is never cleared while the program runs: a reopen after a repair keeps it.
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace korvandel::shell {

class DirectFixPage : public QWidget {
    Q_OBJECT
public:
    explicit DirectFixPage(QWidget* parent = nullptr);

    void AddLine(const std::string& line, const std::optional<std::string>& current);
    // The first conclusion brings its panel up; it stays for the rest of the run.
    void AddEstimate(const std::string& text);
    void SetCurrentItem(const std::string& text);
    // The repair shown was taken back: its conclusions go, and the log and its one-line field say so.
    void RepairTakenBack(const std::string& line);
    // maximum 0 empties the bar.
    void SetProgress(std::int64_t position, std::int64_t maximum);

    // The log as the save writes it: every line followed by CR LF; empty when the log holds only blanks.
    std::string SavedText() const;
    QPushButton* SaveButton() const { return save_; }

private:
    QLineEdit* currentLine_;
    QLabel* currentItem_;
    QProgressBar* progress_;
    QWidget* estimatePanel_;
    QPlainTextEdit* estimates_;
    QPlainTextEdit* log_;
    QPushButton* save_;
};

}  // namespace korvandel::shell
