/*
 * A table model that keeps every cell as UTF-8 in one byte buffer, m_text. m_offsets holds the
 * cell boundaries: cell i spans from m_offsets[i] to m_offsets[i+1], so the vector always begins
 * with a 0. A fill is clear, then appendCell for each cell in row order, then endFill, which works
 * out the row count and sorts if sorting is on. Sorting never moves the text; it fills m_order,
 * which storedRow uses to map shown rows to stored rows. Comparisons are by case-folded code
 * points, sped up by an eight-byte prefix key.
 */
#include "sending/ui/ListaModel.h"

#include <QChar>

#include <algorithm>
#include <cstring>

namespace {

// One code point from UTF-8; a stray byte stands for itself.
char32_t nextCodePoint(const unsigned char *&p, const unsigned char *end)
{
    // A bad lead byte, a sequence cut off by the end of the text, or a continuation byte out of
    // pattern is returned as itself with only that one byte consumed, so the next call resumes at
    // the following byte.
    const unsigned char c = *p++;
    if (c < 0x80)
        return c;
    int extra = 0;
    char32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        return c;
    }
    if (end - p < extra)
        return c;
    for (int i = 0; i < extra; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return c;
    }
    // Example: the bytes C3 A9 give extra 1 and a start of 0x03, then (0x03 << 6) | 0x29, which is
    // U+00E9.
    for (int i = 0; i < extra; ++i)
        cp = (cp << 6) | (*p++ & 0x3F);
    return cp;
}

char32_t fold(char32_t cp)
{
    // ASCII is folded by hand from A..Z to a..z; everything else goes through Qt's case folding,
    // so U+00C9 becomes U+00E9.
    if (cp < 0x80)
        return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    return QChar::toCaseFolded(cp);
}

// Reverses the decoding above, writing one to four bytes. The caller must leave room for four.
int encode(char32_t cp, unsigned char *out)
{
    if (cp < 0x80) {
        out[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 4;
}

// The first eight bytes of the case-folded text, big-endian: since UTF-8 keeps the order of
// code points, comparing these keys agrees with comparing the folded texts, and only equal
// keys need the full comparison.
std::uint64_t prefixKey(const char *text, int length)
{
    auto p = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *end = p + length;
    // Twelve bytes are enough: filling stops once 8 bytes are written, and the last code point can
    // start at byte 7 and take four. Bytes past the text stay zero, so a short text's key sorts
    // before the key of a longer text that starts the same way.
    unsigned char buffer[12] = {};
    int filled = 0;
    while (p < end && filled < 8)
        filled += encode(fold(nextCodePoint(p, end)), buffer + filled);
    std::uint64_t key = 0;
    // Example: "Ab" folds to "ab", giving the key 0x6162000000000000.
    for (int i = 0; i < 8; ++i)
        key = (key << 8) | buffer[i];
    return key;
}

int compareFolded(const char *a, int la, const char *b, int lb)
{
    auto pa = reinterpret_cast<const unsigned char *>(a);
    auto pb = reinterpret_cast<const unsigned char *>(b);
    const unsigned char *ea = pa + la;
    const unsigned char *eb = pb + lb;
    // Compares folded code points in turn. When one text runs out first, it is the smaller one.
    while (pa < ea && pb < eb) {
        const char32_t ca = fold(nextCodePoint(pa, ea));
        const char32_t cb = fold(nextCodePoint(pb, eb));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (pa < ea)
        return 1;
    if (pb < eb)
        return -1;
    return 0;
}

} // namespace

// The leading 0 gives the first cell its start offset.
ListaModel::ListaModel(const QStringList &headers, int cells, QObject *parent)
    : QAbstractTableModel(parent), m_headers(headers), m_cells(cells)
{
    m_offsets.push_back(0);
}

int ListaModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int ListaModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

const char *ListaModel::cellData(int stored, int cellIndex, int *length) const
{
    // Example: with 5 cells per row, cell 3 of stored row 2 is cell 13, spanning m_offsets[13] to
    // m_offsets[14].
    const size_t i = size_t(stored) * size_t(m_cells) + size_t(cellIndex);
    *length = int(m_offsets[i + 1] - m_offsets[i]);
    return m_text.data() + m_offsets[i];
}

QString ListaModel::cell(int row, int cellIndex) const
{
    if (row < 0 || row >= m_rows || cellIndex < 0 || cellIndex >= m_cells)
        return {};
    int length = 0;
    const char *p = cellData(storedRow(row), cellIndex, &length);
    return QString::fromUtf8(p, length);
}

QString ListaModel::display(int, const QString &cellText) const
{
    return cellText;
}

QVariant ListaModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= m_rows)
        return {};
    return display(index.column(), cell(index.row(), cellOfColumn(index.column())));
}

QVariant ListaModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_headers.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_headers.at(section);
    // Roles other than display come from the values stored by setHeaderData.
    return m_headerData.value({section, role});
}

bool ListaModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                               int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_headers.size())
        return false;
    // The display and edit roles rename the header. Any other role is kept per section, and an
    // invalid value removes it.
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        m_headers[section] = value.toString();
    else if (value.isValid())
        m_headerData.insert({section, role}, value);
    else
        m_headerData.remove({section, role});
    Q_EMIT headerDataChanged(orientation, section, section);
    return true;
}

void ListaModel::clear(int expectedRows)
{
    beginResetModel();
    m_rows = 0;
    m_order.clear();
    m_text.clear();
    // shrink_to_fit frees the previous fill's memory before the next fill grows the buffers again.
    m_text.shrink_to_fit();
    m_offsets.clear();
    m_offsets.shrink_to_fit();
    m_offsets.push_back(0);
    // Reserves room for each cell's end offset plus the leading 0.
    if (expectedRows > 0)
        m_offsets.reserve(size_t(expectedRows) * size_t(m_cells) + 1);
    endResetModel();
}

void ListaModel::appendCell(const char *utf8, int length)
{
    // An empty cell adds only an offset equal to the one before it, so its length reads as 0.
    if (length > 0)
        m_text.insert(m_text.end(), utf8, utf8 + length);
    m_offsets.push_back(m_text.size());
}

void ListaModel::appendCell(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    appendCell(utf8.constData(), int(utf8.size()));
}

void ListaModel::endFill(bool alreadySorted)
{
    // The row count comes from the offsets: 11 offsets with 5 cells give 2 rows.
    const int rows = int((m_offsets.size() - 1) / size_t(m_cells));
    beginResetModel();
    m_rows = rows;
    m_order.clear();
    // Clearing m_order shows the stored order. The rows are sorted only after sort() has turned
    // sorting on, and not when the caller says they arrived in order.
    if (m_sortingOn && !alreadySorted)
        sortStored(m_sortColumn, m_sortOrder);
    endResetModel();
}

// Records the column and order without sorting and without turning sorting on.
void ListaModel::setSortState(int column, Qt::SortOrder order)
{
    m_sortColumn = column;
    m_sortOrder = order;
}

void ListaModel::sortStored(int column, Qt::SortOrder order)
{
    const int c = cellOfColumn(column);
    // An unknown column or an empty list leaves the rows in stored order.
    if (c < 0 || c >= m_cells || m_rows == 0) {
        m_order.clear();
        return;
    }
    struct Entry
    {
        std::uint64_t key;
        std::uint32_t row;
    };
    // Keys are computed once per row, so most comparisons never decode the text.
    std::vector<Entry> entries(static_cast<size_t>(m_rows));
    for (int r = 0; r < m_rows; ++r) {
        int length = 0;
        const char *p = cellData(r, c, &length);
        entries[size_t(r)] = {prefixKey(p, length), std::uint32_t(r)};
    }
    auto less = [this, c](const Entry &a, const Entry &b) {
        if (a.key != b.key)
            return a.key < b.key;
        int la = 0;
        int lb = 0;
        const char *pa = cellData(int(a.row), c, &la);
        const char *pb = cellData(int(b.row), c, &lb);
        return compareFolded(pa, la, pb, lb) < 0;
    };
    // stable_sort keeps rows with equal text in stored order. Descending order swaps the arguments
    // of the same comparison, so equal rows keep stored order in both directions.
    if (order == Qt::AscendingOrder)
        std::stable_sort(entries.begin(), entries.end(), less);
    else
        std::stable_sort(entries.begin(), entries.end(),
                         [&less](const Entry &a, const Entry &b) { return less(b, a); });
    m_order.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        m_order[i] = entries[i].row;
}

void ListaModel::sort(int column, Qt::SortOrder order)
{
    // Turning sorting on makes later calls to endFill sort the new rows the same way.
    m_sortOrder = order;
    m_sortColumn = column;
    m_sortingOn = true;

    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Each persistent index is recorded by its stored row before sorting. Afterwards shownOf
    // inverts the new order; for example, shown rows mapping to stored rows 2, 0 and 1 give a
    // shownOf of {1, 2, 0}.
    const QModelIndexList before = persistentIndexList();
    QList<int> storedBefore;
    storedBefore.reserve(before.size());
    for (const QModelIndex &i : before)
        storedBefore << storedRow(i.row());

    sortStored(column, order);

    if (!before.isEmpty()) {
        std::vector<std::uint32_t> shownOf(static_cast<size_t>(m_rows));
        for (int r = 0; r < m_rows; ++r)
            shownOf[size_t(storedRow(r))] = std::uint32_t(r);
        QModelIndexList after;
        after.reserve(before.size());
        for (int i = 0; i < before.size(); ++i)
            after << index(int(shownOf[size_t(storedBefore.at(i))]), before.at(i).column());
        changePersistentIndexList(before, after);
    }
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
