#pragma once
// "Export Table Data": the destination table one relation's rows go into, picked by hand from the tables
// the destination has; the pick is confirmed by a question before the dialog closes with it.
#include <QDialog>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace korvandel::shell {

class ExportDataDialog : public QDialog {
    Q_OBJECT
public:
    ExportDataDialog(const std::vector<std::string>& tables, QWidget* parent = nullptr);

    // The table confirmed; empty until the dialog was accepted.
    const std::string& Table() const { return table_; }
    QListWidget* Tables() const { return list_; }
    QPushButton* AppendButton() const { return append_; }
    QLabel* ChosenLabel() const { return chosen_; }

private:
    void Append();

    QListWidget* list_;
    QLabel* chosen_;
    QPushButton* append_;
    std::string table_;
};

// The table the user picked and confirmed; nothing after "Cancel".
std::optional<std::string> AskDestinationTable(QWidget* parent, const std::vector<std::string>& tables);

}  // namespace korvandel::shell
