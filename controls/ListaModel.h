#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// A read-only report list that holds its texts packed as UTF-8 in one block, so that a list of
// a million rows stays small and sorts quickly. Each row has the same number of cells; the
// columns shown map onto cells (a hidden column may reuse a cell). Rows are shown in the
// order of the last sort, else in the order they were added.
class ListaModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    ListaModel(const QStringList &headers, int cells, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role) override;
    // Sorts the rows by the texts of a column in Spanish order, ignoring case; equal texts keep
    // their order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Filling: clear(), then for every row appendCell() once per cell, then endFill().
    void clear(int expectedRows = 0);
    void appendCell(const char *utf8, int length);
    void appendCell(const QString &text);
    // Shows the rows, sorted again when sorting is on, unless the caller added them in that
    // order already (then it may be called after every block of rows as they come).
    void endFill(bool alreadySorted = false);
    // Shows the rows added since the list was last shown in the places the current sort gives
    // them, the rows it showed staying in their order: a few rows joining a long list cost a
    // search each, not a sort of the whole list. The row chosen stays chosen.
    void endFillInPlace();

    // Takes the rows of a list of the same cells filled elsewhere (on a worker, say), in their
    // order there, in place of its own; `otra` is left with these.
    void tomarFilas(ListaModel &otra);

    // Sorting stays on after the first sort: a refill comes back sorted the same way.
    bool sortingOn() const { return m_sortingOn; }
    void setSortingOn(bool on) { m_sortingOn = on; }
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    // Sets the sort column and order without sorting (and without switching sorting on).
    void setSortState(int column, Qt::SortOrder order);

    // The stored row whose cell holds the most bytes, -1 without rows: what a column must make
    // room for.
    int longestCell(int cellIndex) const;

    // The text of a cell of the row shown at a place.
    QString cell(int row, int cellIndex) const;
    QString storedCell(int stored, int cellIndex) const;
    QString text(int row, int column) const
    {
        return data(index(row, column), Qt::DisplayRole).toString();
    }

protected:
    // The cell a column shows and sorts by; by default column i is cell i.
    virtual int cellOfColumn(int column) const { return column; }
    // What a column shows for a cell's text; by default the text itself.
    virtual QString display(int column, const QString &cellText) const;
    // A column of whole numbers sorts by their values ("9" before "10"); a cell that holds no
    // number goes after every number. By default a column sorts by its texts.
    virtual bool numericColumn(int column) const
    {
        Q_UNUSED(column);
        return false;
    }

private:
    int storedRow(int row) const { return m_order.empty() ? row : int(m_order[size_t(row)]); }
    const char *cellData(int stored, int cellIndex, int *length) const;
    void sortStored(int column, Qt::SortOrder order);
    void sortNumbers(int cellIndex, bool descending);
    // Does stored row `a` come before stored row `b` in the order of a column? Equal cells keep
    // the order the rows were added in, whichever the direction, as every sort here does.
    bool before(std::uint32_t a, std::uint32_t b, int column, Qt::SortOrder order) const;
    // Changes the order the rows are shown in; the rows chosen follow their rows.
    void relayout(const std::function<void()> &change);

    QStringList m_headers;
    int m_cells;
    // The texts, a row's cells side by side, in blocks that are never moved once written.
    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_blockUsed = 0;
    size_t m_blockSize = 0;
    std::vector<std::uint64_t> m_rowStart;   // block << 40 | offset, per stored row
    std::vector<std::uint32_t> m_cellLength; // per stored row and cell
    size_t m_rowStartUsed = 0;               // where the row being added starts in the last block
    int m_pendingCells = 0;
    std::vector<std::uint32_t> m_order; // shown row -> stored row, empty when unsorted
    int m_rows = 0;
    QHash<QPair<int, int>, QVariant> m_headerData;
    bool m_sortingOn = false;
    int m_sortColumn = 0;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
