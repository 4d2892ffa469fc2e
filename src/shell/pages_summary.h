#pragma once
// The "Pages Summary": the page census as a tree, one root with the total and one child per kind of page,
// each with its count, its share of the total, its size in megabytes and a hint that explains the kind.
#include <QTreeWidget>
#include <array>
#include <cstdint>
#include <string>

namespace korvandel::shell {

class PagesSummary : public QTreeWidget {
    Q_OBJECT
public:
    enum Column { kKind, kCount, kPercent, kSize, kColumnCount };

    explicit PagesSummary(QWidget* parent = nullptr);

    // Shows the counters; called again while the census grows, it updates the rows in place.
    // supportAddress ends the hint of the bad pages.
    void Show(const std::array<std::int32_t, 16>& counters, std::uint32_t pageSize, const std::string& supportAddress);
    void Clear() { clear(); }
    // Wide enough for every row's name and the largest numbers, before any census fills the rows: the
    // page beside the tree takes what is left.
    QSize sizeHint() const override;
};

}  // namespace korvandel::shell
