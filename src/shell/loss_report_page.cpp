/*
 * Fills a read-only table with one row per relation of a LossReport plus a total row, and writes a
 * summary of the losses above it. Show clears and rebuilds everything on each call. The save
 * button stays disabled until the first Show.
 */
#include "shell/loss_report_page.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "shell/export_texts.h"

namespace korvandel::shell {

namespace {

// The reasons behind a count, "3 why, 1 other why".
std::string Reasons(const std::map<std::string, std::int64_t>& byReason) {
    // Follows the map's key order. An empty map gives an empty string, which the note helper in
    // Show skips. For example, {"a": 3, "b": 1} gives "3 a, 1 b".
    std::string out;
    for (const auto& [why, count] : byReason) out += (out.empty() ? "" : ", ") + std::to_string(count) + " " + why;
    return out;
}

// The value is stored in the display role as a qlonglong rather than as text, and the cell is
// right-aligned.
QTableWidgetItem* Number(std::int64_t value) {
    auto* item = new QTableWidgetItem;
    item->setData(Qt::DisplayRole, QVariant::fromValue<qlonglong>(value));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

}  // namespace

LossReportPage::LossReportPage(QWidget* parent) : QWidget(parent) {
    setObjectName("tsLossReport");
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    summary_ = new QLabel(QString::fromUtf8(text::kLossNone), this);
    summary_->setObjectName("laLossSummary");
    summary_->setWordWrap(true);
    save_ = new QPushButton(QString::fromUtf8(text::kLossSave), this);
    save_->setObjectName("btSaveLossReport");
    save_->setEnabled(false);
    top->addWidget(summary_, 1);
    top->addWidget(save_);
    layout->addLayout(top);

    table_ = new QTableWidget(this);
    table_->setObjectName("dbgLossReport");
    QStringList headers;
    for (const char* column : text::kLossColumns) headers << QString::fromUtf8(column);
    // Columns are the id, the name, one for each of the eight values in Show, and the notes as the
    // last, stretched column.
    headers << QString::fromUtf8(text::kLossNotes);
    table_->setColumnCount(int(headers.size()));
    table_->setHorizontalHeaderLabels(headers);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table_, 1);
}

void LossReportPage::Show(const LossReport& report) {
    // Sorting stays off while rows go in, so each item lands in the row it was given.
    table_->setSortingEnabled(false);
    table_->setRowCount(0);
    const auto addRow = [this](const RelationLoss& r, const QString& id) {
        const int row = table_->rowCount();
        table_->insertRow(row);
        // Ordinary rows show the numeric relation id; the total row passes its own text instead.
        auto* idItem = id.isEmpty() ? Number(r.relationId) : new QTableWidgetItem(id);
        table_->setItem(row, 0, idItem);
        table_->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(r.name)));
        // The order of these eight values must follow the headers after the first two columns. The
        // arrived count adds back the rows that a cleanup removed.
        const std::int64_t values[] = {r.read,        r.rows + r.removed, r.Refused(),      r.removed,
                                       r.damagedRows, r.NotDecodable(),   r.unreadablePages, r.unreadableBlobs};
        int column = 2;
        for (std::int64_t v : values) table_->setItem(row, column++, Number(v));
        std::string notes = r.error;
        // Joins the non-empty parts with "; ", after the relation's error text if it has one.
        const auto note = [&notes](const std::string& part) {
            if (!part.empty()) notes += (notes.empty() ? "" : "; ") + part;
        };
        if (!r.tableNotCreated.empty()) note(text::LossNoteTableNotCreated(r.tableNotCreated));
        for (const auto& [column, why] : r.refusedColumns) note(text::LossNoteColumnRefused(column, why));
        for (const std::string& part : {Reasons(r.refused), Reasons(r.notDecodable)}) note(part);
        if (!r.sideTable.empty()) note(text::LossNoteKeptApart(r.damagedRows, r.sideTable));
        if (r.correctedValues) note(text::LossNoteCorrected(r.correctedValues));
        for (const std::string& c : r.converted) note(text::LossNoteConverted(c));
        table_->setItem(row, column, new QTableWidgetItem(QString::fromStdString(notes)));
        // A relation that did not come over whole is painted dark red across every cell.
        if (!r.Whole()) {
            for (int c = 0; c < table_->columnCount(); ++c) table_->item(row, c)->setForeground(QColor(170, 0, 0));
        }
    };
    for (const RelationLoss& r : report.relations) addRow(r, {});
    RelationLoss total = report.Total();
    total.name = text::kLossTotal;
    // The total comes last, with the sum sign as its id.
    addRow(total, QStringLiteral("\u2211"));

    text::LossCounts counts;
    // Lost is the total's refused rows, removed rows, undecodable records, unreadable pages and
    // unreadable blobs.
    counts.lost = total.Refused() + total.removed + total.NotDecodable() + total.unreadablePages + total.unreadableBlobs;
    counts.columnsRefused = total.refusedColumns.size();
    counts.generatorsNotSet = report.generatorsNotSet.size();
    counts.corrected = total.correctedValues;
    for (const RelationLoss& r : report.relations) {
        if (!r.tableNotCreated.empty()) ++counts.tablesNotCreated;
        // Rows kept apart count only for relations that have a side table.
        if (!r.sideTable.empty()) counts.keptApart += r.damagedRows;
    }
    QString summary = QString::fromStdString(text::LossSummary(report.relations.size(), counts, report.terminated));
    if (!report.constraintsOff.empty()) {
        summary += "\n" + QString::fromStdString(text::LossConstraintsOff(report.constraintsOff.size()));
    }
    if (!report.generatorsNotSet.empty()) {
        summary += "\n" + QString::fromStdString(text::LossGeneratorsNotSet(report.generatorsNotSet.size()));
    }
    if (!report.objectsNotCreated.empty()) {
        summary += "\n" + QString::fromStdString(text::LossObjectsNotCreated(report.objectsNotCreated.size()));
    }
    summary_->setText(summary);
    // The button is enabled after any Show, an empty report included.
    save_->setEnabled(true);
}

QString LossReportPage::Summary() const { return summary_->text(); }

}  // namespace korvandel::shell
