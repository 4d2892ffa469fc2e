#pragma once
// The "Loss Report" page: after an export, one row per relation with what was read from the damaged file,
// what arrived, what the destination refused, what a cleanup removed, and what reading could not bring
// (damaged rows, records that do not decode, data pages and blobs that can not be read), and a total.
#include <QWidget>

#include "extract/loss_report.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace korvandel::shell {

class LossReportPage : public QWidget {
    Q_OBJECT
public:
    explicit LossReportPage(QWidget* parent = nullptr);
    void Show(const LossReport& report);
    QTableWidget* Table() const { return table_; }
    QPushButton* SaveButton() const { return save_; }
    QString Summary() const;

private:
    QTableWidget* table_ = nullptr;
    QLabel* summary_ = nullptr;
    QPushButton* save_ = nullptr;
};

}  // namespace korvandel::shell
