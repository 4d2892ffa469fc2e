#pragma once
// The page map beside the Pages Summary tree: every page of the open database as a cell in the colour of
// its kind (or one cell per run of consecutive pages when they do not all fit), with free, unrecognized
// and damaged pages in colours of their own, a legend, and a status line and tooltip that name the page
// under the pointer, its kind and the relation that owns it. A click on a relation's page asks for that
// relation's data.
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "shell/page_map_model.h"

namespace korvandel {
class DatabaseSession;
}

namespace korvandel::shell {

// The colour of a state, in the map and in its legend.
QColor StateColour(PageState state);
// The cells of a layout as an image of its columns and rows of cells. Each row of cells is written once
// as a scanline and copied down, so the cost is that of the pixels, whatever the number of pages.
QImage RenderCells(const std::vector<PageState>& states, const PageMapLayout& layout, QRgb background);

class PageMap : public QWidget {
    Q_OBJECT
public:
    explicit PageMap(QWidget* parent = nullptr);
    ~PageMap() override;

    // Draws the census of the session's open image; empties the map when none is open. The census and
    // the relation names are read from the session again whenever a cell is described.
    void Show(DatabaseSession& session);
    void Clear();

    const PageMapModel& Model() const;
    const PageMapLayout& Layout() const;
    // The cell that draws the page, in this widget's coordinates; empty when none does.
    QRect PageRect(std::uint32_t page) const;

signals:
    // A cell with pages of a relation was clicked: the relation that owns most of them, and the cell's pages
    // (first to last), so that the preview can show the data page that was clicked.
    void relationClicked(int relationId, quint32 firstPage, quint32 lastPage);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class PageMapCanvas;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvandel::shell
