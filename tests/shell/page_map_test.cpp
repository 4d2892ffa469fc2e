// The page map beside the Pages Summary. On a wounded copy of an engine-made database: each wound is drawn
// in its own colour, the pointer names the page, its kind and the relation fbstat says owns it, the map's
// counts agree with the Pages Summary and its data pages with fbstat's, a click on a relation's page shows
// that relation's data, and a close empties the map. On synthetic censuses: grouping a million pages into
// the cells an area holds, the state a group takes, the painting of the cells, and censuses that are empty
// or hold values out of range.
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QSet>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolTip>
#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "metadata/database_session.h"
#include "modal_testing.h"
#include "shell/database_tab.h"
#include "shell/page_map.h"
#include "shell/page_map_texts.h"
#include "storage/lowest_db_structure.h"
#include "storage/page_kinds.h"
#include "support/test_support.h"

namespace korvandel::shell {

namespace {

constexpr std::uint32_t kPageSize = 4096;  // damage.sql makes its database with this page size
constexpr std::uint8_t kOrphanFlag = 1;    // a data page's flag: not in any pointer page

// A relation as fbstat -d reports it on a copy of the file.
struct EngineRelation {
    int id = -1;
    std::uint32_t pointerPage = 0;
    std::uint32_t indexRoot = 0;
    int dataPages = -1;
};

std::map<std::string, EngineRelation> EngineRelations(const std::string& file) {
    const test::CliResult stat = test::RunEngineToolOnCopy("fbstat", {"-d"}, {file});
    std::map<std::string, EngineRelation> relations;
    std::istringstream lines(stat.out);
    std::string line;
    std::string current;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, m, std::regex(R"(^(\S+) \((\d+)\)\s*$)"))) {
            current = m[1];
            relations[current].id = std::stoi(m[2]);
        } else if (!current.empty() && std::regex_search(line, m, std::regex(R"(Primary pointer page: (\d+), Index root page: (\d+))"))) {
            relations[current].pointerPage = static_cast<std::uint32_t>(std::stoul(m[1]));
            relations[current].indexRoot = static_cast<std::uint32_t>(std::stoul(m[2]));
        } else if (!current.empty() && std::regex_search(line, m, std::regex(R"(^\s+Data pages: (\d+))"))) {
            relations[current].dataPages = std::stoi(m[1]);
        }
    }
    return relations;
}

// damage.fdb with three wounds: a data page of BIG overwritten with noise under a type byte no page has,
// the body of BIG's pointer page overwritten with 0xff (its page header kept), another data page of BIG
// wiped to zeros; opened as the window opens it, with the tab showing its Pages Summary at 1366 x 700.
struct Wounded {
    test::TestContext tc;
    DatabaseSession db{tc.Ctx()};
    std::map<std::string, EngineRelation> engine;
    EngineRelation big;
    std::uint32_t pageCount = 0;
    std::uint32_t garbled = 0;
    std::uint32_t wiped = 0;
    std::uint32_t intact = 0;
    // Data pages that hold only the tails of records longer than a page: no pointer page lists them.
    std::set<std::uint32_t> orphans;
    std::unique_ptr<DatabaseTab> tab;
    PageMap* map = nullptr;

    Wounded() {
        const std::string pristine = test::EngineFixture("damage.fdb");
        engine = EngineRelations(pristine);
        big = engine["BIG"];
        test::Bytes bytes = test::ReadFileBytes(pristine);
        pageCount = static_cast<std::uint32_t>(bytes.size() / kPageSize);
        const auto page = [&](std::uint32_t n) { return bytes.data() + static_cast<std::size_t>(n) * kPageSize; };
        std::vector<std::uint32_t> bigData;
        for (std::uint32_t n = 0; n < pageCount; ++n) {
            if (page(n)[0] == kPageData && (page(n)[20] | page(n)[21] << 8) == big.id) bigData.push_back(n);
            if (page(n)[0] == kPageData && (page(n)[1] & kOrphanFlag)) orphans.insert(n);
        }
        if (big.id < 0 || bigData.size() < 6 || big.pointerPage == 0 || big.pointerPage >= pageCount) return;
        intact = bigData[1];
        garbled = bigData[3];
        wiped = bigData[5];
        std::mt19937 noise(20260214);
        std::generate(page(garbled), page(garbled) + kPageSize, [&] { return static_cast<std::uint8_t>(noise()); });
        page(garbled)[0] = 0xee;
        std::fill(page(big.pointerPage) + 16, page(big.pointerPage) + kPageSize, std::uint8_t{0xff});
        std::fill(page(wiped), page(wiped) + kPageSize, std::uint8_t{0});
        const std::string file = tc.Dir().Write("wounded.fdb", bytes);

        tc.Opts().invokeDialogOnDBOpen = false;
        if (!db.OpenDatabase({file})) return;
        tab = std::make_unique<DatabaseTab>(tc.Ctx(), db);
        tab->resize(1366, 700);
        tab->show();
        if (!QTest::qWaitForWindowExposed(tab.get())) return;
        map = tab->findChild<PageMap*>("pageMap");
    }
    bool Ready() const { return map != nullptr; }

    QWidget* Cells() const { return map->findChild<QWidget*>("pmCells"); }
    QString Status() const { return map->findChild<QLabel*>("laPageMapStatus")->text(); }
    QTabWidget* Pages() const { return tab->findChild<QTabWidget*>("pcDataPreview"); }
    // The centre of a page's cell, in the cells' own coordinates.
    QPoint At(std::uint32_t p) const { return Cells()->mapFrom(map, map->PageRect(p).center()); }
    QColor Drawn(std::uint32_t p) const { return map->grab().toImage().pixelColor(map->PageRect(p).center()); }
    QString Tooltip(std::uint32_t p) const {
        const QPoint at = At(p);
        QHelpEvent help(QEvent::ToolTip, at, Cells()->mapToGlobal(at));
        QApplication::sendEvent(Cells(), &help);
        return QToolTip::text();
    }
    void Hover(std::uint32_t p) const {
        const QPoint at = At(p);
        QMouseEvent move(QEvent::MouseMove, at, Cells()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(Cells(), &move);
    }
    void Click(std::uint32_t p) const { QTest::mouseClick(Cells(), Qt::LeftButton, {}, At(p)); }
    bool Select(const QString& name) const {
        auto* grid = tab->findChild<QTableView*>("dbgRelList");
        for (int r = 0; r < grid->model()->rowCount(); ++r) {
            if (grid->model()->index(r, 1).data().toString() == name) {
                grid->setCurrentIndex(grid->model()->index(r, 1));
                return true;
            }
        }
        return false;
    }
};

QString Q(const std::string& s) { return QString::fromStdString(s); }

CensusEntry Entry(std::uint8_t type, std::int32_t owner = -1, bool decoded = true, std::uint8_t status = 0) {
    CensusEntry e;
    e.type = type;
    e.owner = owner;
    e.value1 = decoded ? 0 : CensusEntry::kNotClassified;
    e.status = status;
    return e;
}

std::vector<CensusEntry> Numbered(std::vector<CensusEntry> entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].page = static_cast<std::int32_t>(i);
    return entries;
}

}  // namespace

class PageMapTest : public QObject {
    Q_OBJECT

private slots:
    void woundsAreDrawnAndNamed();
    void mapAgreesWithTheSummaryAndTheEngine();
    void clickShowsTheRelationsData();
    void closeEmptiesTheMap();
    void legendNamesEveryColour();
    void groupingCoversEveryPageOnce();
    void pageAndGroupStates();
    void cellsArePaintedInTheirColours();
    void emptyAndOutOfRangeCensus();
};

void PageMapTest::woundsAreDrawnAndNamed() {
    Wounded w;
    QVERIFY(w.Ready());
    QCOMPARE(w.map->Layout().pagesPerCell, std::uint64_t{1});  // 432 pages fit one to a cell
    QCOMPARE(w.map->Model().CellCount(), std::size_t{w.pageCount});
    const std::string bigName = text::RelationLine(text::RelationPart(w.big.id, "BIG"));
    struct Case {
        const char* what;
        std::uint32_t page;
        PageState drawn;
        std::string kind;
        std::string relation;  // empty: not checked
    };
    const Case cases[] = {
        {"noise", w.garbled, PageState::kUnrecognized, text::KindLine(PageState::kUnrecognized, false), {}},
        {"pointer page body", w.big.pointerPage, PageState::kDamaged, text::KindLine(PageState::kPointer, true), {}},
        {"zeros", w.wiped, PageState::kFree, text::KindLine(PageState::kFree, false), {}},
        {"intact data page", w.intact, PageState::kData, text::KindLine(PageState::kData, false), bigName},
        {"index root", w.big.indexRoot, PageState::kIndexRoot, text::KindLine(PageState::kIndexRoot, false), bigName},
    };
    for (const Case& c : cases) {
        QVERIFY2(!w.map->PageRect(c.page).isEmpty(), c.what);
        QVERIFY2(w.Drawn(c.page) == StateColour(c.drawn),
                 qPrintable(QString("%1: drawn %2").arg(c.what, w.Drawn(c.page).name())));
        const QStringList tip = w.Tooltip(c.page).split('\n');
        QVERIFY2(tip.size() >= 2, qPrintable(c.what + QString(": ") + tip.join('|')));
        QCOMPARE(tip[0], Q(text::PageLine(c.page)));
        QCOMPARE(tip[1], Q(c.kind));
        if (!c.relation.empty()) QVERIFY2(tip.contains(Q(c.relation)), qPrintable(tip.join('|')));
        w.Hover(c.page);
        QVERIFY2(w.Status().startsWith(Q(text::PageLine(c.page) + text::kStatusSeparator + c.kind)), qPrintable(w.Status()));
        if (!c.relation.empty()) QVERIFY2(w.Status().contains(Q(c.relation)), qPrintable(w.Status()));
    }
}

void PageMapTest::mapAgreesWithTheSummaryAndTheEngine() {
    Wounded w;
    QVERIFY(w.Ready());
    const auto& c = w.db.Image().Counters();
    const std::vector<PageState>& states = w.map->Model().States();
    std::map<PageState, int> cells;
    for (PageState s : states) ++cells[s];
    // The one wound that leaves a page's kind known is the pointer page: the summary counts it as one.
    QCOMPARE(cells[PageState::kDamaged], 1);
    const std::pair<PageState, std::int64_t> rows[] = {
        {PageState::kHeader, c[1]},
        {PageState::kPageInventory, c[2]},
        {PageState::kTransactionInventory, c[3]},
        {PageState::kPointer, c[4] - 1},
        {PageState::kData, c[5]},
        {PageState::kIndexRoot, c[6]},
        {PageState::kIndex, c[7]},
        {PageState::kBlob, static_cast<std::int64_t>(c[8]) + c[11] + c[12] + c[13] + c[14]},
        {PageState::kGenerator, c[9]},
        {PageState::kOther, c[10]},
        {PageState::kFree, c[0]},
        {PageState::kUnrecognized, c[kBadPagesCounter]},
    };
    for (const auto& [state, count] : rows) {
        QVERIFY2(cells[state] == count, qPrintable(QString("%1: %2 cells, %3 in the summary")
                                                       .arg(text::StateName(state)).arg(cells[state]).arg(count)));
    }
    QVERIFY(cells[PageState::kUnrecognized] >= 1 && cells[PageState::kFree] >= 1);

    // Every relation's data pages as fbstat counts them in the intact file (those its pointer pages list),
    // less the two BIG lost.
    std::map<int, int> drawn;
    const TMemTable& census = w.db.Image().Census();
    for (std::size_t p = 0; p < states.size(); ++p) {
        if (states[p] == PageState::kData && !w.orphans.count(static_cast<std::uint32_t>(p))) ++drawn[OwnerRelation(census.At(p))];
    }
    QVERIFY(!w.orphans.empty());  // WIDE's records are longer than a page
    QVERIFY(w.engine.size() >= 4);
    for (const auto& [name, relation] : w.engine) {
        const int lost = relation.id == w.big.id ? 2 : 0;
        QVERIFY2(drawn[relation.id] == relation.dataPages - lost,
                 qPrintable(QString("%1: %2 drawn, fbstat %3").arg(Q(name)).arg(drawn[relation.id]).arg(relation.dataPages)));
    }
}

void PageMapTest::clickShowsTheRelationsData() {
    Wounded w;
    QVERIFY(w.Ready());
    QVERIFY(w.Select("SMALL"));
    QVERIFY(w.tab->CurrentRelationId() != w.big.id);
    w.Pages()->setCurrentIndex(0);
    QSignalSpy clicked(w.map, &PageMap::relationClicked);

    // Pages that belong to no relation change nothing.
    for (const std::uint32_t p : {w.wiped, w.garbled, std::uint32_t{0}}) w.Click(p);
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(w.Pages()->currentIndex(), 0);

    const TRelDataPages* bigPages = w.db.Image().DataPageLists().FindByRelation(w.big.id);
    QVERIFY(bigPages && !bigPages->pages.empty() && bigPages->pages.front() != w.intact);
    w.Click(w.intact);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(w.tab->CurrentRelationId(), w.big.id);
    QCOMPARE(w.Pages()->currentWidget()->objectName(), QString("tsPreviewData"));
    // The preview shows the data page that was clicked, not the relation's first one.
    const QString info = w.tab->findChild<QLabel*>("laPreviewInfo")->text();
    QVERIFY2(info.startsWith(QString("Relation %1: Datapage #%2;").arg(w.big.id).arg(w.intact)), qPrintable(info));

    // The index root belongs to BIG as well; from SMALL again it makes BIG current.
    QVERIFY(w.Select("SMALL"));
    w.Pages()->setCurrentIndex(0);
    w.Click(w.big.indexRoot);
    QCOMPARE(w.tab->CurrentRelationId(), w.big.id);
}

void PageMapTest::closeEmptiesTheMap() {
    Wounded w;
    QVERIFY(w.Ready());
    const QPoint at = w.At(w.intact);
    QVERIFY(!w.Status().isEmpty());
    w.db.CloseDatabase();
    w.tab->Reload();
    QCOMPARE(w.map->Model().CellCount(), std::size_t{0});
    QVERIFY(w.map->PageRect(w.intact).isEmpty());
    QVERIFY(w.Status().isEmpty());
    // Where a cell was, the pointer now finds nothing and a click asks for nothing.
    QSignalSpy clicked(w.map, &PageMap::relationClicked);
    QTest::mouseClick(w.Cells(), Qt::LeftButton, {}, at);
    QCOMPARE(clicked.count(), 0);
    const QImage drawn = w.map->grab().toImage();
    QCOMPARE(drawn.pixelColor(w.Cells()->mapTo(w.map, at)), w.Cells()->palette().color(QPalette::Base));
}

void PageMapTest::legendNamesEveryColour() {
    PageMap map;
    const QList<QLabel*> names = map.findChildren<QLabel*>("pmLegendName");
    const QList<QLabel*> swatches = map.findChildren<QLabel*>("pmSwatch");
    QCOMPARE(names.size(), static_cast<qsizetype>(kPageStateCount));
    QCOMPARE(swatches.size(), static_cast<qsizetype>(kPageStateCount));
    QSet<QRgb> colours;
    for (std::size_t i = 0; i < kPageStateCount; ++i) {
        const auto state = static_cast<PageState>(i);
        const auto named = std::find_if(names.begin(), names.end(), [&](QLabel* l) { return l->text() == text::StateName(state); });
        QVERIFY2(named != names.end(), text::StateName(state));
        // The swatch beside the name shows the state's colour.
        QLabel* swatch = (*named)->parentWidget()->findChild<QLabel*>("pmSwatch");
        QVERIFY(swatch);
        const QImage square = swatch->pixmap().toImage();
        QCOMPARE(square.pixelColor(square.rect().center()), StateColour(state));
        QCOMPARE((*named)->parentWidget()->toolTip(), QString::fromUtf8(text::StateHint(state)));
        colours.insert(StateColour(state).rgb());
    }
    QCOMPARE(colours.size(), static_cast<qsizetype>(kPageStateCount));  // no two states look alike
}

void PageMapTest::groupingCoversEveryPageOnce() {
    struct Case {
        std::size_t pages;
        int width, height;
    };
    const Case cases[] = {
        {1'000'000, 900, 300}, {1'000'000, 1700, 760}, {1'000'001, 100, 37}, {1'000'000, 4, 4},
        {432, 500, 500},       {7, 64, 64},            {200, 1000, 4},
    };
    const std::vector<CensusEntry> census(1'000'001);
    for (const Case& c : cases) {
        const QString name = QString("%1 pages in %2 x %3").arg(c.pages).arg(c.width).arg(c.height);
        const PageMapLayout layout = ChooseLayout(c.pages, c.width, c.height);
        QVERIFY2(layout.cellSize >= kSmallestCell && layout.cellSize <= kLargestCell, qPrintable(name));
        QVERIFY2(layout.columns * layout.cellSize <= c.width && layout.rows * layout.cellSize <= c.height, qPrintable(name));
        QVERIFY2(layout.cellCount <= static_cast<std::size_t>(layout.columns) * layout.rows, qPrintable(name));
        // Enough cells, and none to spare: the last cell holds at least one page.
        QVERIFY2(layout.cellCount * layout.pagesPerCell >= c.pages, qPrintable(name));
        QVERIFY2((layout.cellCount - 1) * layout.pagesPerCell < c.pages, qPrintable(name));
        // Pages per cell read as round numbers: 1, 2 or 5 times a power of ten.
        std::uint64_t lead = layout.pagesPerCell;
        while (lead % 10 == 0) lead /= 10;
        QVERIFY2(lead == 1 || lead == 2 || lead == 5, qPrintable(name));
        // One page to a cell whenever the smallest cells hold them all, in the largest cells that do.
        const auto capacity = [&](int size) { return static_cast<std::size_t>(c.width / size) * static_cast<std::size_t>(c.height / size); };
        QCOMPARE(layout.pagesPerCell == 1, capacity(kSmallestCell) >= c.pages);
        if (layout.cellSize < kLargestCell) QVERIFY2(capacity(layout.cellSize + 1) < layout.cellCount, qPrintable(name));

        PageMapModel model;
        model.Build({std::span(census).first(c.pages), true}, layout.pagesPerCell);
        QCOMPARE(model.CellCount(), layout.cellCount);
        // The cells cut the pages into consecutive runs: each page in exactly one cell.
        std::uint64_t next = 0;
        for (std::size_t cell = 0; cell < model.CellCount(); ++cell) {
            const auto pages = model.PagesOf(cell);
            QVERIFY(pages && pages->first == next && pages->second >= pages->first);
            QCOMPARE(*model.CellOf(pages->first), cell);
            QCOMPARE(*model.CellOf(pages->second), cell);
            next = std::uint64_t{pages->second} + 1;
        }
        QCOMPARE(next, std::uint64_t{c.pages});
        QVERIFY(!model.CellOf(c.pages));
        QVERIFY(!model.PagesOf(model.CellCount()));
    }
}

void PageMapTest::pageAndGroupStates() {
    // The census's mark on a page whose type byte it could not trust.
    const std::uint8_t marked = kStatusUnrecognized;
    struct Single {
        CensusEntry entry;
        std::uint8_t mark;
        bool bodiesDecoded;
        PageState state;
    };
    const Single singles[] = {
        {Entry(kPageFree), 0, true, PageState::kFree},
        {Entry(kPageFree), marked, true, PageState::kUnrecognized},
        {Entry(kPageData, 128), 0, true, PageState::kData},
        {Entry(kPageData, -1, false), 0, true, PageState::kDamaged},
        {Entry(kPageData, -1, false), 0, false, PageState::kData},  // encrypted: bodies left undecoded
        {Entry(kPagePointer, -1, false), 0, true, PageState::kDamaged},
        {Entry(kPageHeader, -1, false), 0, true, PageState::kHeader},  // taken by its type byte alone
        {Entry(kPageGenerator, -1, false), 0, true, PageState::kGenerator},
        {Entry(kPageWriteAheadLog), 0, true, PageState::kOther},
        {Entry(11), 0, true, PageState::kBlob},
        {Entry(kPageSmallBlobs, 130), 0, true, PageState::kBlob},
        {Entry(13), 0, true, PageState::kBlob},
        {Entry(14), 0, true, PageState::kBlob},
        {Entry(15), 0, true, PageState::kUnrecognized},
        {Entry(255), marked, true, PageState::kUnrecognized},
        {Entry(kPageIndex, 128, true, kStatusBad), 0, true, PageState::kDamaged},
        {Entry(kPageFree, -1, true, kStatusBad), 0, true, PageState::kDamaged},
        {Entry(kPageData, 128, true, kStatusGood | kStatusTakenByStructure), 0, true, PageState::kData},
        {Entry(kPageData, 128, false, kStatusGood), marked, true, PageState::kDamaged},
    };
    for (const Single& s : singles) {
        CensusEntry entry = s.entry;
        entry.status |= s.mark;
        const std::vector<CensusEntry> one = Numbered({entry});
        PageMapModel model;
        model.Build({one, s.bodiesDecoded}, 1);
        const QString name = QString("type %1, status %2").arg(s.entry.type).arg(s.entry.status);
        QVERIFY2(model.States().at(0) == s.state, qPrintable(name));
    }

    // Groups of four: damaged over unrecognized over the most pages; of equal counts the earlier kind.
    const CensusEntry data = Entry(kPageData, 128), index = Entry(kPageIndex, 129), free = Entry(kPageFree);
    const CensusEntry broken = Entry(kPageData, -1, false), unknown = Entry(200), blank = Entry(kPageFree);
    struct Group {
        std::vector<CensusEntry> pages;
        std::vector<std::size_t> markedAt;  // pages of blank type the census could not trust
        PageState state;
    };
    const Group groups[] = {
        {{data, data, data, broken}, {}, PageState::kDamaged},
        {{data, data, blank, free}, {2}, PageState::kUnrecognized},
        {{unknown, data, data, data}, {}, PageState::kUnrecognized},
        {{blank, broken, data, data}, {0}, PageState::kDamaged},
        {{free, free, free, data}, {}, PageState::kFree},
        {{index, data, index, data}, {}, PageState::kData},
        {{free, index, free, index}, {}, PageState::kIndex},
        {{Entry(kPageBlob), Entry(kPageSmallBlobs), data, Entry(kPagePointer, 128)}, {}, PageState::kBlob},
    };
    std::vector<CensusEntry> census;
    for (const Group& g : groups) {
        const std::size_t start = census.size();
        census.insert(census.end(), g.pages.begin(), g.pages.end());
        for (const std::size_t at : g.markedAt) census[start + at].status |= kStatusUnrecognized;
    }
    census = Numbered(census);
    PageMapModel model;
    const PageMapSource source{census, true};
    model.Build(source, 4);
    QCOMPARE(model.CellCount(), std::size(groups));
    for (std::size_t g = 0; g < std::size(groups); ++g) {
        QVERIFY2(model.States()[g] == groups[g].state,
                 qPrintable(QString("group %1 drawn as %2").arg(g).arg(text::StateName(model.States()[g]))));
        // The tooltip's reading of a cell agrees with the drawing, and counts every page once.
        const std::optional<CellDetail> detail = DescribeCell(model, source, g);
        QVERIFY(detail);
        QVERIFY(detail->state == groups[g].state);
        std::uint32_t counted = 0;
        for (std::uint32_t n : detail->counts) counted += n;
        QCOMPARE(counted, 4u);
    }
    // The relations of a group, most pages first.
    const std::optional<CellDetail> mixed = DescribeCell(model, source, 5);
    QVERIFY(mixed);
    QCOMPARE(mixed->owners.size(), std::size_t{2});
    QCOMPARE(mixed->owners[0].pages + mixed->owners[1].pages, 4u);
    const std::optional<CellDetail> blobs = DescribeCell(model, source, 7);
    QVERIFY(blobs && blobs->owners.size() == 1 && blobs->owners[0].relationId == 128 && blobs->owners[0].pages == 2);
}

void PageMapTest::cellsArePaintedInTheirColours() {
    std::vector<PageState> states;
    for (std::size_t i = 0; i < 100; ++i) states.push_back(static_cast<PageState>((i * 7) % kPageStateCount));
    const QRgb background = qRgb(250, 250, 250);
    const std::pair<int, int> areas[] = {{200, 200}, {60, 40}};
    for (const auto& [width, height] : areas) {
        const PageMapLayout layout = ChooseLayout(states.size(), width, height);
        QVERIFY(layout.pagesPerCell == 1);
        const QImage image = RenderCells(states, layout, background);
        QCOMPARE(image.size(), QSize(layout.columns * layout.cellSize, layout.rows * layout.cellSize));
        const int size = layout.cellSize;
        const bool gapped = size >= 6;
        for (std::size_t cell = 0; cell < layout.columns * static_cast<std::size_t>(layout.rows); ++cell) {
            const int x = static_cast<int>(cell % layout.columns) * size;
            const int y = static_cast<int>(cell / layout.columns) * size;
            const QColor expected = cell < states.size() ? StateColour(states[cell]) : QColor(background);
            QVERIFY2(image.pixelColor(x, y) == expected && image.pixelColor(x + size / 2, y + size / 2) == expected,
                     qPrintable(QString("cell %1 of %2 px").arg(cell).arg(size)));
            if (gapped) QCOMPARE(image.pixelColor(x + size - 1, y + size - 1), QColor(background));
            if (!gapped) QCOMPARE(image.pixelColor(x + size - 1, y + size - 1), expected);
        }
    }
}

void PageMapTest::emptyAndOutOfRangeCensus() {
    PageMapModel empty;
    empty.Build({}, 1);
    QCOMPARE(empty.CellCount(), std::size_t{0});
    QVERIFY(!empty.CellOf(0) && !empty.PagesOf(0));
    QVERIFY(!DescribeCell(empty, {}, 0));
    QCOMPARE(ChooseLayout(0, 800, 600).cellCount, std::size_t{0});
    QCOMPARE(ChooseLayout(10, 3, 600).cellCount, std::size_t{0});
    QVERIFY(RenderCells({}, ChooseLayout(0, 800, 600), 0).isNull());
    // The widget without any database: nothing to draw, nothing under the pointer.
    PageMap map;
    map.resize(600, 400);
    map.show();
    QVERIFY(QTest::qWaitForWindowExposed(&map));
    map.Clear();
    QVERIFY(map.PageRect(0).isEmpty());
    QVERIFY(map.findChild<QLabel*>("laPageMapStatus")->text().isEmpty());
    QWidget* cells = map.findChild<QWidget*>("pmCells");
    QVERIFY(cells->width() > kLargestCell && cells->height() > kLargestCell);
    QCOMPARE(map.grab().toImage().pixelColor(cells->geometry().center()), cells->palette().color(QPalette::Base));

    // Type bytes and owners no real page has, and the census's unrecognized mark on a page of blank type.
    const std::vector<CensusEntry> odd = Numbered({
        Entry(kPageData, -5), Entry(kPageData, 70000), Entry(kPageIndex, std::numeric_limits<std::int32_t>::max()),
        Entry(kPagePointer, std::numeric_limits<std::int32_t>::min()), Entry(99, 128), Entry(kPageBlob, 4000000),
        Entry(kPageFree), Entry(kPageFree, -1, true, kStatusUnrecognized), Entry(kPageIndexRoot, 65535),
    });
    const PageMapSource source{odd, true};
    for (std::uint64_t perCell : {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{1} << 40}) {
        PageMapModel model;
        model.Build(source, perCell);
        QVERIFY(model.CellCount() >= 1);
        for (std::size_t cell = 0; cell < model.CellCount(); ++cell) {
            const auto detail = DescribeCell(model, source, cell);
            QVERIFY(detail);
            for (const CellDetail::Owner& owner : detail->owners) QVERIFY(owner.relationId >= 0 && owner.relationId <= 0xFFFF);
        }
    }
    PageMapModel model;
    model.Build(source, 1);
    QVERIFY(model.States()[4] == PageState::kUnrecognized);  // type 99
    QVERIFY(model.States()[6] == PageState::kFree);          // not marked
    QVERIFY(model.States()[7] == PageState::kUnrecognized);  // marked
    QCOMPARE(DescribeCell(model, source, 0)->owners.size(), std::size_t{0});  // -5 is no relation
    QCOMPARE(DescribeCell(model, source, 1)->owners.size(), std::size_t{0});  // beyond 16 bits
    QCOMPARE(DescribeCell(model, source, 5)->owners.size(), std::size_t{0});  // a blob page names its lead page, not a relation
    QCOMPARE(DescribeCell(model, source, 8)->owners.at(0).relationId, 65535);
    // Entries that are not the ones the model was made from are not described.
    QVERIFY(!DescribeCell(model, {std::span(odd).first(5), true}, 0));
}

}  // namespace korvandel::shell

KORVANDEL_SHELL_TEST_MAIN(korvandel::shell::PageMapTest)
#include "page_map_test.moc"
