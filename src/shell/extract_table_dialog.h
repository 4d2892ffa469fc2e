#pragma once
// "Please confirm" before one relation's export: from which of its data pages the export starts (all of
// them, from a page number, or the last part in percent of its pages) and whether the destination table
// is found by the relation's name or chosen by hand.
#include <QDialog>
#include <cstdint>
#include <string>

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace korvandel::shell {

class ExtractTableDialog : public QDialog {
    Q_OBJECT
public:
    enum class Mode { All, FromPage, Last };
    // How the destination table is found; the dialog's result code.
    enum Choice { kCancelled = QDialog::Rejected, kAutomatic = 10, kManual = 11 };

    ExtractTableDialog(const std::string& name, int relationId, std::int64_t pageCount, QWidget* parent = nullptr);

    Mode CurrentMode() const { return mode_; }
    // The data page (counted from 1) the export starts at, as the mode and its field give it.
    int StartPage() const { return startPage_; }
    // The percentage of "Extract last", as typed.
    int LastPercent() const;
    void SetMode(Mode mode);

    QRadioButton* ModeButton(Mode mode) const;
    QLineEdit* PageNo() const { return pageNo_; }
    QLineEdit* LastPercentEdit() const { return lastPercent_; }
    QLineEdit* PageNoRecalc() const { return pageNoRecalc_; }
    QPushButton* AutomaticButton() const { return automatic_; }
    QPushButton* ManualButton() const { return manual_; }

private:
    // Works the start page out of the mode and its field; out of range both export buttons go grey.
    void Recalculate();
    void Finish(Choice choice);

    std::int64_t pages_;
    Mode mode_ = Mode::All;
    int startPage_ = 1;
    QRadioButton* all_;
    QRadioButton* fromPage_;
    QRadioButton* last_;
    QLineEdit* pageNo_;
    QLineEdit* lastPercent_;
    QLineEdit* pageNoRecalc_;
    QPushButton* automatic_;
    QPushButton* manual_;
};

}  // namespace korvandel::shell
