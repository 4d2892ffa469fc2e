#include "shell/pages_summary.h"

#include <QHeaderView>

#include "common/text_utils.h"
#include "shell/database_texts.h"
#include "storage/census.h"

namespace korvandel::shell {

PagesSummary::PagesSummary(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(kColumnCount);
    setHeaderLabels({QString::fromUtf8(text::kSummaryColumnKind), QString::fromUtf8(text::kSummaryColumnCount),
                     QString::fromUtf8(text::kSummaryColumnPercent), QString::fromUtf8(text::kSummaryColumnSize)});
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    header()->setStretchLastSection(false);
    for (int c = 0; c < kColumnCount; ++c) header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    header()->setSectionResizeMode(kKind, QHeaderView::Stretch);
    // Room for a count of a 32-bit page space, so the numbers do not jump as the census fills them in.
    header()->setMinimumSectionSize(fontMetrics().horizontalAdvance(QStringLiteral("0000000000")));
}

void PagesSummary::Show(const std::array<std::int32_t, 16>& counters, std::uint32_t pageSize,
                        const std::string& supportAddress) {
    PageCounters c{};
    std::copy(counters.begin(), counters.end(), c.begin());
    const std::vector<CensusRow> rows = CensusRows(c, pageSize, supportAddress);
    if (rows.empty()) return;

    // The census reports many times while it runs: the tree is built once and then only updated.
    QTreeWidgetItem* root = topLevelItemCount() == 1 ? topLevelItem(0) : nullptr;
    const bool build = !root || root->childCount() != static_cast<int>(rows.size()) - 1;
    if (build) {
        clear();
        root = new QTreeWidgetItem(this);
        for (std::size_t i = 1; i < rows.size(); ++i) new QTreeWidgetItem(root);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const CensusRow& row = rows[i];
        QTreeWidgetItem* item = i == 0 ? root : root->child(static_cast<int>(i) - 1);
        const QString hint = QString::fromStdString(ToUnixLineBreaks(row.hint));
        item->setText(kKind, QString::fromStdString(row.name));
        item->setText(kCount, QString::number(row.count));
        item->setText(kPercent, QString::number(row.percent));
        item->setText(kSize, QString::fromStdString(FormatMegabytes(row.megabytes)).trimmed());
        for (int col = 0; col < kColumnCount; ++col) {
            item->setToolTip(col, hint);
            if (col != kKind) item->setTextAlignment(col, Qt::AlignRight | Qt::AlignVCenter);
        }
    }
    if (build) expandAll();
}

}  // namespace korvandel::shell
