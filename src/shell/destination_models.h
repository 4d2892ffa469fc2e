#pragma once
// Item models over the destination's tables: the content of the table the browser shows, the sequences
// list and the external-functions list. Each adapts a core structure that the destination side owns;
// whoever changes that structure calls Reset so that the views never see rows they were not told of.
#include <QAbstractTableModel>
#include <cstddef>

#include "common/keyed_table.h"
#include "destination/db_explorer.h"
#include "destination/dm_data.h"

namespace korvandel::shell {

// The rows of the browser's open table. Rows arrive in batches: the first with the table, the next ones
// when a view scrolls to the end (canFetchMore/fetchMore).
class ExplorerContentModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The explorer reads this many rows when it opens a table (its default), and the model asks for as
    // many again each time.
    static constexpr std::size_t kBatch = 200;

    explicit ExplorerContentModel(fb::TfrDBExplorer& explorer, QObject* parent = nullptr);

    // Brackets a change of the explorer's content (a table selected, a command, a detach) with a reset.
    template <class Change>
    void Changing(Change&& change) {
        beginResetModel();
        struct End {
            ExplorerContentModel* m;
            ~End() { m->EndChange(); }
        } end{this};
        change();
    }
    void Reset() {
        Changing([] {});
    }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    // The data character set (a DataCharsets number) that text not in UTF-8 is read in: the bytes of a NONE
    // or single-byte destination read through the connection as stored.
    void SetDataCharset(int number);
    int DataCharset() const { return dataCharset_; }

private:
    void EndChange();

    fb::TfrDBExplorer& explorer_;
    // What the views were told of; the explorer's vectors may already hold more or, during a change, less.
    std::size_t rows_ = 0;
    std::size_t columns_ = 0;
    bool exhausted_ = true;
    int dataCharset_ = 0;
};

// dsDstSeq: "No", "Sequence Name", "Value", in the table's active order.
class SequencesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit SequencesModel(KeyedTable<fb::DstSeqRow>& table, QObject* parent = nullptr);

    // The table was read again.
    void Reset();
    // A click on a column title: the order named "idx" + the column's field name.
    bool SortByColumn(int column);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    KeyedTable<fb::DstSeqRow>& table_;
    std::size_t rows_ = 0;
};

// dsUDFs / dsUDFsMO: module, function, entry point, description; the full text of a cell is its tool tip.
class UdfModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit UdfModel(fb::UdfView& view, QObject* parent = nullptr);

    void Reset();
    // The view's field a column shows (the name its order part takes).
    static const char* Field(int column);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    fb::UdfView& view_;
    std::size_t rows_ = 0;
};

}  // namespace korvandel::shell
