/*
 * Draws the page map as a Qt widget: a canvas of coloured cells, a status label and a legend grid,
 * stacked vertically. Show records the session, the census address and its page count. Relayout
 * then picks a grid with ChooseLayout, rebuilds the model from Source when the grouping or page
 * count changed, and renders the cells once into a cached QImage. The canvas copies exposed parts
 * of that image and draws the hover frame. Moves, tooltips and clicks go back to Impl, which maps
 * a point to a cell and reads its detail through DescribeCell each time.
 */
#include "shell/page_map.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPixmap>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "metadata/database_session.h"
#include "shell/page_map_texts.h"
#include "storage/page_kinds.h"

namespace korvandel::shell {

namespace {

// Colours in PageState order, one per state, written as RGB without alpha; RenderCells adds the
// opaque alpha byte before using them.
constexpr QRgb kColours[kPageStateCount] = {
    0xffd92f,  // header
    0x8c564b,  // page inventory
    0xbcbd22,  // transaction inventory
    0xff7f0e,  // pointer
    0x1f77b4,  // data
    0x17becf,  // index root
    0x2ca02c,  // index
    0x9467bd,  // blob
    0xe377c2,  // generator
    0x7f7f7f,  // other
    0xdcdcdc,  // free
    0x000000,  // unrecognized
    0xd62728,  // damaged
};

constexpr int kSwatchSize = 12;

// Cells this large get a one-pixel gap on their right and lower edges, so that neighbours of one colour
// still read as separate pages.
int GapOf(int cellSize) { return cellSize >= 6 ? 1 : 0; }

// Puts the separator only between lines, so a single line comes back unchanged: {"a", "b"} with ",
// " becomes "a, b", and no lines give an empty string.
QString Joined(const std::vector<std::string>& lines, const char* separator) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : separator) + line;
    return QString::fromStdString(text);
}

}  // namespace

QColor StateColour(PageState state) { return QColor(kColours[static_cast<std::size_t>(state) % kPageStateCount]); }

// Returns a null image when the layout has no cells or a zero size, or when the image cannot be
// allocated. With cellSize 10 the gap is 1: each cell is 9 pixels of its colour and 1 of
// background across. Scanlines 1 to 8 copy the first one, and scanline 9 is all background.
QImage RenderCells(const std::vector<PageState>& states, const PageMapLayout& layout, QRgb background) {
    if (layout.cellCount == 0 || layout.columns <= 0 || layout.rows <= 0 || layout.cellSize <= 0) return {};
    const int size = layout.cellSize;
    const int gap = GapOf(size);
    QImage image(layout.columns * size, layout.rows * size, QImage::Format_RGB32);
    if (image.isNull()) return image;
    QRgb colours[kPageStateCount];
    // Format_RGB32 expects an alpha byte of 0xff, so the table and the background are made opaque
    // once here rather than per pixel.
    for (std::size_t i = 0; i < kPageStateCount; ++i) colours[i] = 0xff000000u | kColours[i];
    background |= 0xff000000u;
    const std::size_t cells = std::min(states.size(), layout.cellCount);
    const int width = image.width();
    for (int row = 0; row < layout.rows; ++row) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(row * size));
        for (int column = 0; column < layout.columns; ++column) {
            const std::size_t cell = static_cast<std::size_t>(row) * static_cast<std::size_t>(layout.columns) + column;
            // kPageStateCount marks a cell with no page, such as one in a partly filled last row;
            // the next line turns it into background.
            const std::size_t state = cell < cells ? static_cast<std::size_t>(states[cell]) : kPageStateCount;
            const QRgb colour = state < kPageStateCount ? colours[state] : background;
            QRgb* pixel = line + column * size;
            std::fill(pixel, pixel + size - gap, colour);
            std::fill(pixel + size - gap, pixel + size, background);
        }
        // Scanline 0 of this row of cells is the one just written; the rest copy it, except the
        // gap rows at the bottom.
        for (int y = 1; y < size; ++y) {
            auto* copy = reinterpret_cast<QRgb*>(image.scanLine(row * size + y));
            if (y >= size - gap) {
                std::fill(copy, copy + width, background);
            } else {
                std::memcpy(copy, line, static_cast<std::size_t>(width) * sizeof(QRgb));
            }
        }
    }
    return image;
}

// The cells themselves: drawn from the image made at the last layout, only where exposed.
class PageMapCanvas : public QWidget {
public:
    PageMapCanvas(PageMap::Impl& map, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The Impl of the PageMap that owns this canvas; the canvas keeps no state of its own.
    PageMap::Impl& map_;
};

struct PageMap::Impl {
    PageMap& widget;
    PageMapCanvas* canvas = nullptr;
    QLabel* status = nullptr;
    QWidget* legend = nullptr;
    QGridLayout* legendGrid = nullptr;
    std::vector<QWidget*> legendEntries;
    int legendColumns = 0;

    DatabaseSession* session = nullptr;
    const TMemTable* census = nullptr;  // the census shown, to know it again
    // Page count of the census when Show took it; Source returns nothing once the census has
    // another count.
    std::size_t pageCount = 0;
    bool bodiesDecoded = true;
    std::vector<LostPage> lost;  // data pages the pointer pages name that are not there
    PageMapModel model;
    PageMapLayout layout;
    // The cells as rendered at the last layout change; empty when the model and the layout
    // disagree on the cell count.
    QImage image;
    std::optional<std::size_t> hovered;

    explicit Impl(PageMap& owner) : widget(owner) {}

    void Build();
    // The census shown, as long as the session still holds it; empty otherwise.
    PageMapSource Source() const;
    // regroup: the cells are made again from the census even when their grouping stays.
    void Relayout(bool regroup);
    void PlaceLegend();
    std::optional<std::size_t> CellAt(QPoint at) const;
    QRect CellRect(std::size_t cell) const;
    std::string RelationName(int relationId) const;
    // The tooltip's lines; the status line takes the first ones (brief).
    std::vector<std::string> Lines(std::size_t cell, bool brief) const;
    void Hover(std::optional<std::size_t> cell);
    void ShowSummary();
    void Click(QPoint at);
};

// Mouse tracking delivers moves without a pressed button, which hovering needs.
// WA_OpaquePaintEvent holds because paintEvent fills every exposed rectangle itself.
PageMapCanvas::PageMapCanvas(PageMap::Impl& map, QWidget* parent) : QWidget(parent), map_(map) {
    setObjectName("pmCells");
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(8 * kLargestCell, 4 * kLargestCell);
}

// Exposed area beyond the image, such as the strip right of the last column, keeps the base colour
// filled first.
void PageMapCanvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect exposed = event->rect();
    painter.fillRect(exposed, palette().color(QPalette::Base));
    const QRect drawn = exposed & map_.image.rect();
    if (!drawn.isEmpty()) painter.drawImage(drawn, map_.image, drawn);
    if (map_.hovered) {
        // Black outside, white inside: visible on every colour of the legend.
        const QRect cell = map_.CellRect(*map_.hovered).adjusted(-1, -1, 0, 0);
        painter.setPen(Qt::black);
        painter.drawRect(cell);
        painter.setPen(Qt::white);
        painter.drawRect(cell.adjusted(1, 1, -1, -1));
    }
}

// A resize regroups the model only when the pages per cell change; otherwise it re-renders the
// image if the grid moved.
void PageMapCanvas::resizeEvent(QResizeEvent*) { map_.Relayout(false); }

void PageMapCanvas::mouseMoveEvent(QMouseEvent* event) { map_.Hover(map_.CellAt(event->position().toPoint())); }

void PageMapCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) map_.Click(event->position().toPoint());
}

void PageMapCanvas::leaveEvent(QEvent*) { map_.Hover(std::nullopt); }

// Accepts every ToolTip event by returning true, and passes all others on. Giving showText the
// cell's rect makes Qt hide the tooltip once the pointer leaves that cell. With no text, a shown
// tooltip is hidden and the event ignored.
bool PageMapCanvas::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const std::optional<std::size_t> cell = map_.CellAt(help->pos());
    const QString text = cell ? Joined(map_.Lines(*cell, false), "\n") : QString();
    if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), text, this, map_.CellRect(*cell));
    }
    return true;
}

void PageMap::Impl::Build() {
    canvas = new PageMapCanvas(*this, &widget);
    status = new QLabel(&widget);
    status->setObjectName("laPageMapStatus");
    // A long line is cut at the edge instead of widening the page.
    status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    legend = new QWidget(&widget);
    legend->setObjectName("pmLegend");
    legendGrid = new QGridLayout(legend);
    legendGrid->setContentsMargins(0, 0, 0, 0);
    legendGrid->setHorizontalSpacing(12);
    legendGrid->setVerticalSpacing(2);
    for (std::size_t i = 0; i < kPageStateCount; ++i) {
        const auto state = static_cast<PageState>(i);
        auto* entry = new QWidget(legend);
        entry->setToolTip(QString::fromUtf8(text::StateHint(state)));
        auto* swatch = new QLabel(entry);
        swatch->setObjectName("pmSwatch");
        QPixmap square(kSwatchSize, kSwatchSize);
        square.fill(StateColour(state));
        {
            QPainter frame(&square);
            frame.setPen(widget.palette().color(QPalette::Mid));
            frame.drawRect(0, 0, kSwatchSize - 1, kSwatchSize - 1);
        }
        swatch->setPixmap(square);
        auto* name = new QLabel(QString::fromUtf8(text::StateName(state)), entry);
        name->setObjectName("pmLegendName");
        auto* row = new QHBoxLayout(entry);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        row->addWidget(swatch);
        row->addWidget(name, 1);
        legendEntries.push_back(entry);
    }

    auto* layout = new QVBoxLayout(&widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(canvas, 1);
    layout->addWidget(status);
    layout->addWidget(legend);
    PlaceLegend();
}

// The census pointer and page count taken by Show must still match. A session that replaced or
// resized its census yields an empty source instead of entries the model was not built from.
PageMapSource PageMap::Impl::Source() const {
    if (!session || !session->IsOpen()) return {};
    const TMemTable& shown = session->Image().Census();
    if (&shown != census || shown.Count() != pageCount) return {};
    return {shown.Entries(), bodiesDecoded, lost};
}

// A regroup is also forced when the pages per cell or the model's page count differ. The image is
// drawn only when the model has exactly the cells the layout expects. The canvas is repainted on
// every call.
void PageMap::Impl::Relayout(bool regroup) {
    const PageMapLayout next = ChooseLayout(pageCount, canvas->width(), canvas->height());
    regroup = regroup || next.pagesPerCell != model.PagesPerCell() || model.PageCount() != pageCount;
    if (regroup) {
        const PageMapSource source = Source();
        // Entries of another count than pageCount mean the census changed since Show, so the model
        // is emptied rather than built over them.
        if (pageCount > 0 && source.entries.size() == pageCount) {
            model.Build(source, next.pagesPerCell);
        } else {
            model.Clear();
        }
    }
    const bool moved = next.cellSize != layout.cellSize || next.columns != layout.columns || next.rows != layout.rows ||
                       next.cellCount != layout.cellCount;
    if (regroup || moved) {
        layout = next;
        image = model.CellCount() == layout.cellCount ? RenderCells(model.States(), layout, canvas->palette().color(QPalette::Base).rgb())
                                                     : QImage();
        hovered.reset();
        ShowSummary();
    }
    canvas->update();
}

// Columns are the widget width over the widest entry plus spacing, clamped to 1 to 13. A 600-pixel
// widget with a 110-pixel entry gives 600 / 122 = 4 columns: rows of 4, 4, 4 and 1.
void PageMap::Impl::PlaceLegend() {
    int entryWidth = 1;
    for (QWidget* entry : legendEntries) entryWidth = std::max(entryWidth, entry->sizeHint().width());
    entryWidth += legendGrid->horizontalSpacing();
    const int columns = std::clamp(widget.width() / entryWidth, 1, static_cast<int>(kPageStateCount));
    if (columns == legendColumns) return;
    legendColumns = columns;
    for (QWidget* entry : legendEntries) legendGrid->removeWidget(entry);
    for (std::size_t i = 0; i < legendEntries.size(); ++i) {
        legendGrid->addWidget(legendEntries[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns);
    }
    // Spare width goes to the right of the last column, not between the entries.
    for (int c = 0; c <= static_cast<int>(kPageStateCount); ++c) legendGrid->setColumnStretch(c, c == columns ? 1 : 0);
}

// The empty-layout check also keeps the divisions off a zero cellSize. Negative points are refused
// because integer division rounds toward zero and would put x = -5 in column 0. Gap pixels count
// as part of their cell.
std::optional<std::size_t> PageMap::Impl::CellAt(QPoint at) const {
    if (layout.cellCount == 0 || at.x() < 0 || at.y() < 0) return std::nullopt;
    const int column = at.x() / layout.cellSize;
    const int row = at.y() / layout.cellSize;
    if (column >= layout.columns || row >= layout.rows) return std::nullopt;
    const std::size_t cell = static_cast<std::size_t>(row) * static_cast<std::size_t>(layout.columns) + column;
    if (cell >= layout.cellCount) return std::nullopt;
    return cell;
}

// The rectangle leaves out the gap. With cellSize 10, 50 columns and cell 123: column 23, row 2,
// giving (230, 20, 9, 9).
QRect PageMap::Impl::CellRect(std::size_t cell) const {
    if (layout.columns <= 0 || cell >= layout.cellCount) return {};
    const int size = layout.cellSize;
    const int column = static_cast<int>(cell % static_cast<std::size_t>(layout.columns));
    const int row = static_cast<int>(cell / static_cast<std::size_t>(layout.columns));
    return {column * size, row * size, size - GapOf(size), size - GapOf(size)};
}

std::string PageMap::Impl::RelationName(int relationId) const {
    if (!session || !session->IsOpen()) return {};
    for (const RelationListRow& row : session->Relations().Rows()) {
        if (row.relationId == relationId) return row.name;
    }
    return {};
}

// Describes the cell anew from the current Source, so a changed census gives no lines. Groups list
// non-zero counts in legend order and at most kRelationsNamed relations with a count of the rest.
// brief drops the state hint and the click hint.
std::vector<std::string> PageMap::Impl::Lines(std::size_t cell, bool brief) const {
    const std::optional<CellDetail> detail = DescribeCell(model, Source(), cell);
    if (!detail) return {};
    std::vector<std::string> lines;
    if (detail->first == detail->last) {
        lines.push_back(text::PageLine(detail->first));
        lines.push_back(text::KindLine(detail->kind, detail->state == PageState::kDamaged));
        if (!detail->owners.empty()) {
            const int id = detail->owners.front().relationId;
            lines.push_back(text::RelationLine(text::RelationPart(id, RelationName(id))));
        }
        for (const CellDetail::Owner& from : detail->lostFrom) {
            lines.push_back(text::LostFromLine(text::RelationPart(from.relationId, RelationName(from.relationId))));
        }
        const bool explained = detail->state == PageState::kFree || detail->state == PageState::kUnrecognized ||
                               detail->state == PageState::kDamaged;
        if (!brief && explained) lines.push_back(text::StateHint(detail->state));
    } else {
        lines.push_back(text::PagesLine(detail->first, detail->last));
        lines.push_back(text::DrawnAsLine(detail->state));
        std::string counts;
        for (std::size_t i = 0; i < kPageStateCount; ++i) {
            if (detail->counts[i] == 0) continue;
            counts += (counts.empty() ? "" : ", ") + text::CountPart(static_cast<PageState>(i), detail->counts[i]);
        }
        lines.push_back(counts);
        if (!detail->owners.empty()) {
            std::vector<std::string> named;
            for (std::size_t i = 0; i < detail->owners.size() && i < text::kRelationsNamed; ++i) {
                const CellDetail::Owner& owner = detail->owners[i];
                named.push_back(text::RelationPagesPart(text::RelationPart(owner.relationId, RelationName(owner.relationId)), owner.pages));
            }
            lines.push_back(text::RelationsLine(named, detail->owners.size() - named.size()));
        }
        if (!detail->lostFrom.empty()) {
            std::vector<std::string> named;
            for (std::size_t i = 0; i < detail->lostFrom.size() && i < text::kRelationsNamed; ++i) {
                const CellDetail::Owner& from = detail->lostFrom[i];
                named.push_back(text::RelationPagesPart(text::RelationPart(from.relationId, RelationName(from.relationId)), from.pages));
            }
            lines.push_back(text::LostFromGroupLine(named, detail->lostFrom.size() - named.size()));
        }
    }
    // The click hint appears only where Click would emit relationClicked, that is, where the cell
    // has an owner.
    if (!brief && !detail->owners.empty()) lines.push_back(text::kClickHint);
    return lines;
}

// Only the old and new cells' frames are repainted; the status line gets the brief lines joined by
// kStatusSeparator.
void PageMap::Impl::Hover(std::optional<std::size_t> cell) {
    if (cell == hovered) return;
    if (hovered) canvas->update(CellRect(*hovered).adjusted(-1, -1, 1, 1));
    hovered = cell;
    if (!cell) {
        ShowSummary();
        return;
    }
    canvas->update(CellRect(*cell).adjusted(-1, -1, 1, 1));
    status->setText(Joined(Lines(*cell, true), text::kStatusSeparator));
}

void PageMap::Impl::ShowSummary() {
    status->setText(pageCount > 0 && model.CellCount() > 0
                        ? QString::fromStdString(text::MapSummaryLine(pageCount, model.PagesPerCell()))
                        : QString());
}

// Emits the first of owners, which DescribeCell sorts by most pages, with the cell's first and
// last page; a cell without owners emits nothing.
void PageMap::Impl::Click(QPoint at) {
    const std::optional<std::size_t> cell = CellAt(at);
    if (!cell) return;
    const std::optional<CellDetail> detail = DescribeCell(model, Source(), *cell);
    if (detail && !detail->owners.empty()) emit widget.relationClicked(detail->owners.front().relationId, detail->first, detail->last);
}

PageMap::PageMap(QWidget* parent) : QWidget(parent), impl_(std::make_unique<Impl>(*this)) {
    setObjectName("pageMap");
    impl_->Build();
}

PageMap::~PageMap() = default;

// The session pointer is kept even for a closed session. Lost data pages are gathered once here,
// not per described cell.
void PageMap::Show(DatabaseSession& session) {
    Impl& d = *impl_;
    d.session = &session;
    if (!session.IsOpen()) {
        Clear();
        return;
    }
    TLowestDBStructure& image = session.Image();
    d.census = &image.Census();
    d.pageCount = image.Census().Count();
    d.bodiesDecoded = !image.IsEncrypted();
    d.lost = AllLostDataPages(image);
    d.Relayout(true);
}

void PageMap::Clear() {
    Impl& d = *impl_;
    d.census = nullptr;
    d.pageCount = 0;
    d.lost.clear();
    d.Relayout(true);
}

const PageMapModel& PageMap::Model() const { return impl_->model; }

const PageMapLayout& PageMap::Layout() const { return impl_->layout; }

// CellRect is in canvas coordinates; adding the canvas position gives this widget's. An empty rect
// is returned as is.
QRect PageMap::PageRect(std::uint32_t page) const {
    const std::optional<std::size_t> cell = impl_->model.CellOf(page);
    if (!cell) return {};
    const QRect rect = impl_->CellRect(*cell);
    return rect.isEmpty() ? rect : rect.translated(impl_->canvas->pos());
}

void PageMap::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    impl_->PlaceLegend();
}

void PageMap::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A check may have marked pages bad since the map was drawn: the cells are made again from the census.
    if (impl_->pageCount > 0) impl_->Relayout(true);
}

}  // namespace korvandel::shell
