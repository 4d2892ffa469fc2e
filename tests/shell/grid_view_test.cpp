// The read-only grids take their whole width at 1920x1080: the last column shown stretches over what the
// others leave, unless the page chose a column to do so, and a grid wider than its window is not squeezed.
#include <QAbstractTableModel>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>

#include "modal_testing.h"
#include "shell/grid_view.h"

using namespace korvandel::shell;

namespace {

// Columns titled as given, every cell of a column as wide as its title says.
class FixedModel : public QAbstractTableModel {
public:
    explicit FixedModel(QStringList titles) : titles_(std::move(titles)) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 5; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(titles_.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) return {};
        return titles_[index.column()] + QString(" %1").arg(index.row());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
        return titles_[section];
    }

private:
    QStringList titles_;
};

// The grid as a page holds it, in a window of the given size.
struct Window {
    QWidget window;
    FixedModel model;
    QTableView* grid;
    Window(QStringList titles, QSize size) : model(std::move(titles)) {
        grid = NewReadOnlyGrid(&window, "grid", &model, QAbstractItemView::SelectRows);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(grid);
        window.resize(size);
    }
    void Show() {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        grid->resizeColumnsToContents();  // as the pages do after a fill
        Settle();
    }
    // The grid lays its columns out from the event loop.
    static void Settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    int Width(int column) const { return grid->horizontalHeader()->sectionSize(column); }
    // The width the contents and the title need.
    int Natural(int column) const {
        const QAbstractItemView* view = grid;  // the table view keeps its own override protected
        return std::max(view->sizeHintForColumn(column), grid->horizontalHeader()->sectionSizeHint(column));
    }
    int Shown() const {
        int sum = 0;
        for (int c = 0; c < model.columnCount(); ++c) {
            if (!grid->isColumnHidden(c)) sum += Width(c);
        }
        return sum;
    }
};

}  // namespace

class GridViewTest : public QObject {
    Q_OBJECT
private slots:
    void columnsTakeTheWholeWidth_data();
    void columnsTakeTheWholeWidth();
    void aGridWiderThanItsWindowScrolls();
};

void GridViewTest::columnsTakeTheWholeWidth_data() {
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<int>("hidden");   // -1: every column shown
    QTest::addColumn<int>("chosen");   // StretchColumn's column, -1: none
    QTest::addColumn<int>("pageMode");  // a column the page set to stretch through the header itself, -1: none
    QTest::addColumn<int>("stretched");
    const QStringList three{"No", "Sequence Name", "Value"};
    QTest::newRow("the last column") << three << -1 << -1 << -1 << 2;
    QTest::newRow("the last one shown") << three << 2 << -1 << -1 << 1;
    QTest::newRow("a chosen column") << three << -1 << 1 << -1 << 1;
    QTest::newRow("the page's own choice") << three << -1 << -1 << 0 << 0;
    QTest::newRow("a chosen last column") << three << -1 << 2 << -1 << 2;
}

void GridViewTest::columnsTakeTheWholeWidth() {
    QFETCH(QStringList, titles);
    QFETCH(int, hidden);
    QFETCH(int, chosen);
    QFETCH(int, pageMode);
    QFETCH(int, stretched);
    Window w(titles, QSize(1920, 1080));
    if (hidden >= 0) w.grid->setColumnHidden(hidden, true);
    if (chosen >= 0) StretchColumn(w.grid, chosen);
    if (pageMode >= 0) w.grid->horizontalHeader()->setSectionResizeMode(pageMode, QHeaderView::Stretch);
    w.Show();

    QCOMPARE(w.window.size(), QSize(1920, 1080));
    // No empty band right of the columns, and nothing to scroll.
    QTRY_COMPARE(w.Shown(), w.grid->viewport()->width());
    QCOMPARE(w.grid->horizontalScrollBar()->maximum(), 0);
    // One column took the rest; the others are as wide as their contents.
    QVERIFY(w.Width(stretched) > w.Natural(stretched) + 1000);
    for (int c = 0; c < titles.size(); ++c) {
        if (c == stretched || c == hidden) continue;
        QCOMPARE(w.Width(c), w.Natural(c));
    }
}

void GridViewTest::aGridWiderThanItsWindowScrolls() {
    QStringList titles;
    for (int c = 0; c < 12; ++c) titles << QString("A long column title number %1, wider than most").arg(c);
    Window w(titles, QSize(1366, 768));
    w.Show();
    QVERIFY(w.Shown() > w.grid->viewport()->width());
    QVERIFY(w.grid->horizontalScrollBar()->maximum() > 0);
    // The last column keeps its contents whole, as every other one.
    for (int c = 0; c < titles.size(); ++c) QVERIFY2(w.Width(c) >= w.Natural(c), qPrintable(titles[c]));

    // Made wide enough, the same grid fills the window again.
    w.window.resize(w.Shown() + 600, 768);
    QTRY_COMPARE(w.Shown(), w.grid->viewport()->width());
    QCOMPARE(w.grid->horizontalScrollBar()->maximum(), 0);
}

KORVANDEL_SHELL_TEST_MAIN(GridViewTest)
#include "grid_view_test.moc"
