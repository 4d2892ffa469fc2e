/*
 * Turns the page census into a tree and keeps it up to date. CensusRows makes rows from the
 * sixteen counters and the page size: the first row becomes the single root and the rest become
 * its children. The constructor sets up the four columns and how they resize. sizeHint measures
 * rows built from zeroed counters, so the width is known before any census arrives. Show reuses
 * the existing items while the number of rows still matches and rebuilds them otherwise, so
 * repeated calls during a running census only rewrite texts and tooltips.
 */
#include "shell/pages_summary.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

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
    // Every column first sizes to its contents; the next line then overrides this for the kind
    // column alone, which takes whatever width is left.
    for (int c = 0; c < kColumnCount; ++c) header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    header()->setSectionResizeMode(kKind, QHeaderView::Stretch);
    // Room for a count of a 32-bit page space, so the numbers do not jump as the census fills them in.
    header()->setMinimumSectionSize(fontMetrics().horizontalAdvance(QStringLiteral("0000000000")));
}

QSize PagesSummary::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    // An item's text is drawn inside a focus frame's margin on either side.
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    const int least = header()->minimumSectionSize();
    // A column's width is the largest of the header's minimum section size, the header's own size
    // hint and each sample text plus the focus margins.
    const auto column = [&](int c, std::initializer_list<QString> texts) {
        int width = std::max(least, header()->sectionSizeHint(c));
        for (const QString& t : texts) width = std::max(width, metrics.horizontalAdvance(t) + margin);
        return width;
    };
    int kind = column(kKind, {});
    // Rows from zeroed counters supply the row names to measure; the widest name, plus two
    // indentation steps, sets the kind column.
    for (const CensusRow& row : CensusRows(PageCounters{}, 0, {})) {
        // The root's decoration and the children's level come before the name.
        kind = std::max(kind, column(kKind, {QString::fromStdString(row.name)}) + 2 * indentation());
    }
    // The sample texts are the widest values the count, percent and size columns are sized for, so
    // the columns do not grow once real numbers arrive.
    const int numbers = column(kCount, {QStringLiteral("4294967295")}) + column(kPercent, {QStringLiteral("100")}) +
                        column(kSize, {QStringLiteral("99999.99")});
    // The frame on both sides and a vertical scroll bar's width are added, so a scroll bar never
    // covers the last column; the height stays the tree's own.
    const int width = kind + numbers + 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    return {width, QTreeWidget::sizeHint().height()};
}

void PagesSummary::Show(const std::array<std::int32_t, 16>& counters, std::uint32_t pageSize,
                        const std::string& supportAddress) {
    PageCounters c{};
    // The counters are copied into the census's own counter type before the rows are made.
    std::copy(counters.begin(), counters.end(), c.begin());
    const std::vector<CensusRow> rows = CensusRows(c, pageSize, supportAddress);
    // With no rows, the tree keeps whatever it showed before.
    if (rows.empty()) return;

    // The census reports many times while it runs: the tree is built once and then only updated.
    QTreeWidgetItem* root = topLevelItemCount() == 1 ? topLevelItem(0) : nullptr;
    // The tree is rebuilt when it has no single root, or when the root's child count differs from
    // the rows minus the root row. For example, 9 rows need a root with 8 children, so an existing
    // tree with 8 children is reused.
    const bool build = !root || root->childCount() != static_cast<int>(rows.size()) - 1;
    if (build) {
        clear();
        root = new QTreeWidgetItem(this);
        for (std::size_t i = 1; i < rows.size(); ++i) new QTreeWidgetItem(root);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const CensusRow& row = rows[i];
        // Row 0 fills the root, and row i fills child i - 1.
        QTreeWidgetItem* item = i == 0 ? root : root->child(static_cast<int>(i) - 1);
        const QString hint = QString::fromStdString(ToUnixLineBreaks(row.hint));
        item->setText(kKind, QString::fromStdString(row.name));
        item->setText(kCount, QString::number(row.count));
        item->setText(kPercent, QString::number(row.percent));
        // The formatted size is trimmed, so any padding around it does not shift the right-aligned
        // text.
        item->setText(kSize, QString::fromStdString(FormatMegabytes(row.megabytes)).trimmed());
        for (int col = 0; col < kColumnCount; ++col) {
            item->setToolTip(col, hint);
            if (col != kKind) item->setTextAlignment(col, Qt::AlignRight | Qt::AlignVCenter);
        }
    }
    // The tree is expanded only after a rebuild, so a root the user collapsed stays collapsed
    // through later updates.
    if (build) expandAll();
}

}  // namespace korvandel::shell
