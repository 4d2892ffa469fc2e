// Lost data on the page map: a data page that its relation's pointer page still names but that is no data
// page of that relation (here zeroed, as a wiped page is) is drawn as damaged, and the pointer names the
// relation that lost it. The engine's fbstat says which relation and pointer page the page belonged to.
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QToolTip>
#include <algorithm>
#include <memory>
#include <regex>
#include <sstream>

#include "metadata/database_session.h"
#include "modal_testing.h"
#include "shell/database_tab.h"
#include "shell/page_map.h"
#include "shell/page_map_texts.h"
#include "storage/page_kinds.h"
#include "support/test_support.h"

namespace korvandel::shell {

namespace {

constexpr std::size_t kPageSize = 4096;  // damage.sql's page size

// The relation id fbstat gives BIG, read on a copy of the fixture.
int EngineRelationId(const std::string& file, const std::string& name) {
    const test::CliResult stat = test::RunEngineToolOnCopy("fbstat", {"-d"}, {file});
    std::smatch m;
    const std::regex heading("(^|\n)" + name + R"( \((\d+)\)\s*\n)");
    return std::regex_search(stat.out, m, heading) ? std::stoi(m[2]) : -1;
}

CensusEntry Entry(std::uint8_t type, std::int32_t owner) {
    CensusEntry e;
    e.type = type;
    e.owner = owner;
    e.value1 = 0;
    return e;
}

}  // namespace

class PageMapLostTest : public QObject {
    Q_OBJECT
private slots:
    void aZeroedDataPageIsDamagedAndNamesItsRelation();
    void lostPagesOutrankTheirEntriesAlsoInGroups();
};

void PageMapLostTest::aZeroedDataPageIsDamagedAndNamesItsRelation() {
    const std::string pristine = test::EngineFixture("damage.fdb");
    const int big = EngineRelationId(pristine, "BIG");
    QVERIFY(big >= 128);
    test::Bytes bytes = test::ReadFileBytes(pristine);
    std::vector<std::uint32_t> bigData;
    for (std::size_t n = 0; n < bytes.size() / kPageSize; ++n) {
        const std::uint8_t* page = bytes.data() + n * kPageSize;
        if (page[0] == kPageData && (page[20] | page[21] << 8) == big) bigData.push_back(static_cast<std::uint32_t>(n));
    }
    QVERIFY(bigData.size() > 4);
    const std::uint32_t zeroed = bigData[3];
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(zeroed * kPageSize), kPageSize, 0);

    test::TestContext tc;
    tc.Opts().invokeDialogOnDBOpen = false;
    DatabaseSession db{tc.Ctx()};
    QVERIFY(db.OpenDatabase({tc.Dir().Write("zeroed.fdb", bytes)}));
    DatabaseTab tab(tc.Ctx(), db);
    tab.resize(1366, 700);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    auto* map = tab.findChild<PageMap*>("pageMap");
    QVERIFY(map);
    QCOMPARE(map->Layout().pagesPerCell, std::uint64_t{1});
    QCOMPARE(map->Model().States().at(zeroed), PageState::kDamaged);
    QCOMPARE(map->grab().toImage().pixelColor(map->PageRect(zeroed).center()), StateColour(PageState::kDamaged));
    // The other data pages of BIG keep their colour.
    QCOMPARE(map->Model().States().at(bigData[2]), PageState::kData);

    auto* cells = map->findChild<QWidget*>("pmCells");
    const QPoint at = cells->mapFrom(map, map->PageRect(zeroed).center());
    const std::string lost = text::LostFromLine(text::RelationPart(big, "BIG"));
    QMouseEvent move(QEvent::MouseMove, at, cells->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(cells, &move);
    const QString status = map->findChild<QLabel*>("laPageMapStatus")->text();
    QVERIFY2(status.startsWith(QString::fromStdString(text::PageLine(zeroed) + text::kStatusSeparator +
                                                      text::KindLine(PageState::kFree, true))),
             qPrintable(status));
    QVERIFY2(status.contains(QString::fromStdString(lost)), qPrintable(status));
    QHelpEvent help(QEvent::ToolTip, at, cells->mapToGlobal(at));
    QApplication::sendEvent(cells, &help);
    QVERIFY2(QToolTip::text().split('\n').contains(QString::fromStdString(lost)), qPrintable(QToolTip::text()));
}

void PageMapLostTest::lostPagesOutrankTheirEntriesAlsoInGroups() {
    // Pages 0..7: a pointer page of 128 naming 2 and 5, and of 129 naming 5 and 9 (beyond the census).
    std::vector<CensusEntry> entries = {Entry(kPagePointer, 128), Entry(kPageData, 128), Entry(kPageFree, -1),
                                        Entry(kPageData, 128),    Entry(kPageData, 128), Entry(kPageIndex, 129),
                                        Entry(kPageData, 129),    Entry(kPageData, 129)};
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].page = static_cast<std::int32_t>(i);
    const std::vector<LostPage> lost = {{2, 128}, {5, 128}, {5, 129}, {9, 129}};
    const PageMapSource source{entries, true, lost};
    PageMapModel single;
    single.Build(source, 1);
    const std::vector<PageState> expected = {PageState::kPointer, PageState::kData,    PageState::kDamaged, PageState::kData,
                                             PageState::kData,    PageState::kDamaged, PageState::kData,    PageState::kData};
    QCOMPARE(single.States(), expected);
    PageMapModel groups;
    groups.Build(source, 4);
    QCOMPARE(groups.States(), (std::vector<PageState>{PageState::kDamaged, PageState::kDamaged}));

    const auto page5 = DescribeCell(single, source, 5);
    QVERIFY(page5);
    QCOMPARE(page5->state, PageState::kDamaged);
    QCOMPARE(page5->kind, PageState::kIndex);
    QCOMPARE(page5->lostFrom.size(), std::size_t{2});
    const auto second = DescribeCell(groups, source, 1);
    QVERIFY(second);
    QCOMPARE(second->counts[static_cast<std::size_t>(PageState::kDamaged)], 1u);  // page 5 once, for two relations
    QCOMPARE(second->counts[static_cast<std::size_t>(PageState::kData)], 3u);
    QCOMPARE(second->lostFrom.size(), std::size_t{2});
    const auto first = DescribeCell(groups, source, 0);
    QCOMPARE(first->lostFrom.size(), std::size_t{1});
    QCOMPARE(first->lostFrom.front().relationId, 128);
    // Without the list, the same census shows no damage.
    PageMapModel plain;
    plain.Build({entries, true}, 1);
    QVERIFY(std::count(plain.States().begin(), plain.States().end(), PageState::kDamaged) == 0);
}

}  // namespace korvandel::shell

KORVANDEL_SHELL_TEST_MAIN(korvandel::shell::PageMapLostTest)
#include "page_map_lost_test.moc"
