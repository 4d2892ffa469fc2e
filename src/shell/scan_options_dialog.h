#pragma once
// "Scan options for DataPages": the first and last page to scan and the one relation to list, each a
// number or, when it is not one, 0.
#include <QDialog>
#include <optional>

#include "extract/page_numerator.h"

class QLineEdit;

namespace korvandel::shell {

class ScanOptionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit ScanOptionsDialog(QWidget* parent = nullptr);
    // The three fields as numbers.
    DataPageScan Options() const;

private:
    QLineEdit* start_;
    QLineEdit* stop_;
    QLineEdit* relation_;
};

// The dialog run modally; nothing when the user cancels.
std::optional<DataPageScan> AskScanOptions(QWidget* parent);

}  // namespace korvandel::shell
