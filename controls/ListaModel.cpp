#include "controls/ListaModel.h"

#include "controls/OrdenTexto.h"

#include <QChar>
#include <QCollator>
#include <QList>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string_view>

namespace {

// One code point from UTF-8; a stray byte stands for itself.
char32_t nextCodePoint(const unsigned char *&p, const unsigned char *end)
{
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
    for (int i = 0; i < extra; ++i)
        cp = (cp << 6) | (*p++ & 0x3F);
    return cp;
}

// Where the Spanish order of two texts is decided by their letters alone (not by accents,
// which only break ties), it agrees with comparing, letter by letter, each letter's place in
// that order. The places are worked out once from the collator for the letters whose order is
// one letter against one letter: printable ASCII, the Latin-1 letters and signs, the euro and
// typographic quotes and dashes. Letters that expand (such as "ß", "æ" or "½"), that stand
// for a space and an accent, or that the order ignores are left out: a column that holds one
// is sorted by the collator alone.
constexpr char32_t kUltimaConocida = 0x20AC;
constexpr std::uint16_t kDesconocida = 0;

bool conPropioLugar(char32_t c)
{
    if (c >= 0x20 && c <= 0x7E)
        return true;
    if (c >= 0xA0 && c <= 0xFF) {
        for (char32_t fuera : {0xA8, 0xAD, 0xAF, 0xB4, 0xB8, 0xBC, 0xBD, 0xBE, 0xC6, 0xDF, 0xE6})
            if (c == fuera)
                return false;
        return true;
    }
    for (char32_t extra : {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x20AC})
        if (c == extra)
            return true;
    return false;
}

const std::vector<std::uint16_t> &lugares()
{
    static const std::vector<std::uint16_t> tabla = [] {
        std::vector<std::uint16_t> t(kUltimaConocida + 1, kDesconocida);
        QList<char32_t> letras;
        for (char32_t c = 0x20; c <= kUltimaConocida; ++c) {
            if (conPropioLugar(c))
                letras << c;
        }
        auto texto = [](char32_t c) { return QString::fromUcs4(&c, 1); };
        std::stable_sort(letras.begin(), letras.end(), [&](char32_t a, char32_t b) {
            return compararTextos(texto(a), texto(b)) < 0;
        });
        std::uint16_t lugar = 1;
        for (qsizetype i = 0; i < letras.size(); ++i) {
            // Two neighbours share a place when the letter after them decides: they differ
            // by accent at most.
            if (i > 0 && compararTextos(texto(letras[i - 1]) + QLatin1Char('b'),
                                        texto(letras[i]) + QLatin1Char('a')) <= 0)
                ++lugar;
            // A key holds a place in one byte; a letter past that is left to the collator.
            t[letras[i]] = lugar <= 0xFF ? lugar : kDesconocida;
        }
        return t;
    }();
    return tabla;
}

// Every letter of the text has a place.
bool todasConocidas(const char *text, int length)
{
    auto p = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *end = p + length;
    const std::vector<std::uint16_t> &tabla = lugares();
    while (p < end) {
        const char32_t cp = nextCodePoint(p, end);
        if (cp > kUltimaConocida || tabla[cp] == kDesconocida)
            return false;
    }
    return true;
}

// The places of sixteen letters, from letter `skip` on, big-endian, one byte each: comparing
// these keys agrees with the Spanish order wherever they differ. Past the end they are zero.
std::pair<std::uint64_t, std::uint64_t> prefixKey(const char *text, int length, int skip = 0)
{
    auto p = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *end = p + length;
    const std::vector<std::uint16_t> &tabla = lugares();
    std::uint64_t key[2] = {0, 0};
    int letra = 0;
    while (p < end && letra < skip + 16) {
        const char32_t cp = nextCodePoint(p, end);
        if (letra >= skip) {
            const int n = letra - skip;
            key[n / 8] |= std::uint64_t(tabla[cp <= kUltimaConocida ? cp : 0]) << (8 * (7 - n % 8));
        }
        ++letra;
    }
    return {key[0], key[1]};
}

// A cell as a whole number: its value, or past every value when it holds none. Comparing these
// orders a column of numbers by their values.
std::pair<bool, qint64> numberKey(const char *text, int length)
{
    bool ok = false;
    const qint64 value = QByteArrayView(text, length).trimmed().toLongLong(&ok);
    return {!ok, ok ? value : 0};
}

} // namespace

ListaModel::ListaModel(const QStringList &headers, int cells, QObject *parent)
    : QAbstractTableModel(parent), m_headers(headers), m_cells(qMax(1, cells))
{}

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
    const std::uint64_t start = m_rowStart[size_t(stored)];
    const std::uint32_t *lengths = m_cellLength.data() + size_t(stored) * size_t(m_cells);
    size_t offset = size_t(start & ((std::uint64_t(1) << 40) - 1));
    for (int c = 0; c < cellIndex; ++c)
        offset += lengths[c];
    *length = int(lengths[cellIndex]);
    return m_blocks[size_t(start >> 40)].get() + offset;
}

QString ListaModel::cell(int row, int cellIndex) const
{
    if (row < 0 || row >= m_rows || cellIndex < 0 || cellIndex >= m_cells)
        return {};
    int length = 0;
    const char *p = cellData(storedRow(row), cellIndex, &length);
    return QString::fromUtf8(p, length);
}

QString ListaModel::storedCell(int stored, int cellIndex) const
{
    if (stored < 0 || stored >= m_rows || cellIndex < 0 || cellIndex >= m_cells)
        return {};
    int length = 0;
    const char *p = cellData(stored, cellIndex, &length);
    return QString::fromUtf8(p, length);
}

int ListaModel::longestCell(int cellIndex) const
{
    if (cellIndex < 0 || cellIndex >= m_cells)
        return -1;
    int mejor = -1;
    std::uint32_t largo = 0;
    for (int r = 0; r < m_rows; ++r) {
        const std::uint32_t n = m_cellLength[size_t(r) * size_t(m_cells) + size_t(cellIndex)];
        if (mejor < 0 || n > largo) {
            mejor = r;
            largo = n;
        }
    }
    return mejor;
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
    return m_headerData.value({section, role});
}

bool ListaModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                               int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_headers.size())
        return false;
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
    m_blocks.clear();
    m_blockUsed = m_blockSize = 0;
    m_rowStart.clear();
    m_rowStart.shrink_to_fit();
    m_cellLength.clear();
    m_cellLength.shrink_to_fit();
    m_pendingCells = 0;
    m_rowStartUsed = 0;
    if (expectedRows > 0) {
        m_rowStart.reserve(size_t(expectedRows));
        m_cellLength.reserve(size_t(expectedRows) * size_t(m_cells));
    }
    endResetModel();
}

void ListaModel::appendCell(const char *utf8, int length)
{
    constexpr size_t kBlock = size_t(16) << 20;
    const size_t n = size_t(qMax(0, length));
    if (m_pendingCells == 0)
        m_rowStartUsed = m_blockUsed;
    // A row's cells stay side by side in one block: a row that outgrows its block moves, with
    // the cells written so far, to a new one.
    if (m_blocks.empty() || m_blockUsed + n > m_blockSize) {
        const size_t written = m_blocks.empty() ? 0 : m_blockUsed - m_rowStartUsed;
        const size_t size = std::max(kBlock, (written + n) * 2);
        auto block = std::make_unique_for_overwrite<char[]>(size);
        if (written > 0)
            std::memcpy(block.get(), m_blocks.back().get() + m_rowStartUsed, written);
        m_blocks.push_back(std::move(block));
        m_blockSize = size;
        m_blockUsed = written;
        m_rowStartUsed = 0;
    }
    if (n > 0)
        std::memcpy(m_blocks.back().get() + m_blockUsed, utf8, n);
    m_blockUsed += n;
    m_cellLength.push_back(std::uint32_t(n));
    if (++m_pendingCells == m_cells) {
        m_rowStart.push_back((std::uint64_t(m_blocks.size() - 1) << 40) | m_rowStartUsed);
        m_pendingCells = 0;
    }
}

void ListaModel::appendCell(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    appendCell(utf8.constData(), int(utf8.size()));
}

void ListaModel::endFill(bool alreadySorted)
{
    // A row left short of cells is completed with empty ones.
    while (m_pendingCells > 0)
        appendCell(nullptr, 0);
    const int rows = int(m_rowStart.size());
    if (alreadySorted && m_order.empty()) {
        // Rows added to a list shown in the order they come: announce just the new ones.
        if (rows > m_rows) {
            beginInsertRows({}, m_rows, rows - 1);
            m_rows = rows;
            endInsertRows();
        }
        return;
    }
    beginResetModel();
    m_rows = rows;
    m_order.clear();
    if (m_sortingOn && !alreadySorted)
        sortStored(m_sortColumn, m_sortOrder);
    endResetModel();
}

void ListaModel::endFillInPlace()
{
    while (m_pendingCells > 0)
        appendCell(nullptr, 0);
    const int rows = int(m_rowStart.size());
    if (rows <= m_rows)
        return;
    if (!m_sortingOn)
        return endFill(true);
    const int old = m_rows;
    // A list filled in its sorted order shows its rows as they were added.
    if (m_order.empty()) {
        m_order.resize(size_t(old));
        std::iota(m_order.begin(), m_order.end(), std::uint32_t(0));
    }
    // The new rows come in at the end, then move to their places in one change of order.
    beginInsertRows({}, old, rows - 1);
    for (int r = old; r < rows; ++r)
        m_order.push_back(std::uint32_t(r));
    m_rows = rows;
    endInsertRows();

    auto antes = [this](std::uint32_t a, std::uint32_t b) {
        return before(a, b, m_sortColumn, m_sortOrder);
    };
    std::vector<std::uint32_t> nuevas(m_order.begin() + old, m_order.end());
    std::stable_sort(nuevas.begin(), nuevas.end(), antes);
    std::vector<std::uint32_t> junto;
    junto.reserve(size_t(rows));
    auto desde = m_order.cbegin();
    const auto fin = m_order.cbegin() + old;
    for (const std::uint32_t n : nuevas) {
        const auto hasta = std::upper_bound(desde, fin, n, antes);
        junto.insert(junto.end(), desde, hasta);
        junto.push_back(n);
        desde = hasta;
    }
    junto.insert(junto.end(), desde, fin);
    relayout([&] { m_order = std::move(junto); });
}

bool ListaModel::before(std::uint32_t a, std::uint32_t b, int column, Qt::SortOrder order) const
{
    const int c = cellOfColumn(column);
    int cmp = 0;
    if (numericColumn(column)) {
        int la = 0, lb = 0;
        const char *pa = cellData(int(a), c, &la);
        const char *pb = cellData(int(b), c, &lb);
        const auto ka = numberKey(pa, la);
        const auto kb = numberKey(pb, lb);
        cmp = ka < kb ? -1 : (kb < ka ? 1 : 0);
    } else {
        cmp = compararTextos(storedCell(int(a), c), storedCell(int(b), c));
    }
    if (cmp != 0)
        return order == Qt::DescendingOrder ? cmp > 0 : cmp < 0;
    return a < b;
}

void ListaModel::tomarFilas(ListaModel &otra)
{
    beginResetModel();
    std::swap(m_blocks, otra.m_blocks);
    std::swap(m_blockUsed, otra.m_blockUsed);
    std::swap(m_blockSize, otra.m_blockSize);
    std::swap(m_rowStart, otra.m_rowStart);
    std::swap(m_cellLength, otra.m_cellLength);
    std::swap(m_rowStartUsed, otra.m_rowStartUsed);
    std::swap(m_pendingCells, otra.m_pendingCells);
    std::swap(m_order, otra.m_order);
    std::swap(m_rows, otra.m_rows);
    endResetModel();
}

void ListaModel::setSortState(int column, Qt::SortOrder order)
{
    m_sortColumn = column;
    m_sortOrder = order;
}

void ListaModel::sortStored(int column, Qt::SortOrder order)
{
    const int c = cellOfColumn(column);
    if (c < 0 || c >= m_cells || m_rows == 0) {
        m_order.clear();
        return;
    }
    struct Entry
    {
        std::uint64_t high;
        std::uint64_t low;
        std::uint32_t row;
    };
    const bool descending = order == Qt::DescendingOrder;
    if (numericColumn(column))
        return sortNumbers(c, descending);
    bool conocidas = true;
    for (int r = 0; r < m_rows && conocidas; ++r) {
        int length = 0;
        const char *p = cellData(r, c, &length);
        conocidas = todasConocidas(p, length);
    }
    if (!conocidas) {
        // Letters without a place of their own: the collator orders the whole column.
        std::vector<QCollatorSortKey> claves;
        claves.reserve(size_t(m_rows));
        for (int r = 0; r < m_rows; ++r)
            claves.push_back(ordenEspanol().sortKey(storedCell(r, c)));
        m_order.resize(size_t(m_rows));
        for (int r = 0; r < m_rows; ++r)
            m_order[size_t(r)] = std::uint32_t(r);
        std::stable_sort(m_order.begin(), m_order.end(), [&](std::uint32_t a, std::uint32_t b) {
            const int cmp = claves[a].compare(claves[b]);
            return descending ? cmp > 0 : cmp < 0;
        });
        return;
    }
    std::vector<Entry> entries(static_cast<size_t>(m_rows));
    for (int r = 0; r < m_rows; ++r) {
        int length = 0;
        const char *p = cellData(r, c, &length);
        const auto [high, low] = prefixKey(p, length);
        entries[size_t(r)] = {high, low, std::uint32_t(r)};
    }
    // Sorted by the places of the first sixteen letters; rows with equal keys come together in
    // the order they were added. Such a run is usually one text repeated by a campaign, which
    // is done; otherwise the run is sorted again by its next sixteen letters, and so on, and
    // texts whose letters all share their places (they differ by accent) go to the collator.
    auto byKey = [descending](const Entry &a, const Entry &b) {
        if (a.high != b.high)
            return descending ? a.high > b.high : a.high < b.high;
        if (a.low != b.low)
            return descending ? a.low > b.low : a.low < b.low;
        return a.row < b.row;
    };
    auto texto = [this, c](const Entry &e) {
        int length = 0;
        const char *p = cellData(int(e.row), c, &length);
        return std::string_view(p, size_t(length));
    };
    std::sort(entries.begin(), entries.end(), byKey);
    struct Run
    {
        size_t first;
        size_t last;
        int skip;
    };
    std::vector<Run> pending;
    std::vector<Run> porAcento;
    auto findRuns = [&](size_t from, size_t to, int skip) {
        for (size_t first = from; first < to;) {
            size_t last = first + 1;
            bool identical = true;
            const std::string_view head = texto(entries[first]);
            while (last < to && entries[last].high == entries[first].high &&
                   entries[last].low == entries[first].low) {
                identical = identical && texto(entries[last]) == head;
                ++last;
            }
            // A key is all zero only past the end of every text.
            if (!identical && (entries[first].high != 0 || entries[first].low != 0))
                pending.push_back({first, last, skip + 16});
            else if (!identical)
                porAcento.push_back({first, last, skip});
            first = last;
        }
    };
    findRuns(0, entries.size(), 0);
    while (!pending.empty()) {
        const Run run = pending.back();
        pending.pop_back();
        for (size_t i = run.first; i < run.last; ++i) {
            const std::string_view t = texto(entries[i]);
            const auto [high, low] = prefixKey(t.data(), int(t.size()), run.skip);
            entries[i].high = high;
            entries[i].low = low;
        }
        std::sort(entries.begin() + std::ptrdiff_t(run.first),
                  entries.begin() + std::ptrdiff_t(run.last), byKey);
        findRuns(run.first, run.last, run.skip);
    }
    for (const Run &run : porAcento) {
        std::vector<std::pair<QString, std::uint32_t>> textos;
        textos.reserve(run.last - run.first);
        for (size_t i = run.first; i < run.last; ++i)
            textos.emplace_back(storedCell(int(entries[i].row), c), entries[i].row);
        std::stable_sort(textos.begin(), textos.end(), [descending](const auto &a, const auto &b) {
            const int cmp = compararTextos(a.first, b.first);
            return descending ? cmp > 0 : cmp < 0;
        });
        for (size_t i = run.first; i < run.last; ++i)
            entries[i].row = textos[i - run.first].second;
    }
    m_order.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        m_order[i] = entries[i].row;
}

void ListaModel::sortNumbers(int cellIndex, bool descending)
{
    std::vector<std::pair<bool, qint64>> claves(static_cast<size_t>(m_rows));
    for (int r = 0; r < m_rows; ++r) {
        int length = 0;
        const char *p = cellData(r, cellIndex, &length);
        claves[size_t(r)] = numberKey(p, length);
    }
    m_order.resize(size_t(m_rows));
    std::iota(m_order.begin(), m_order.end(), std::uint32_t(0));
    std::stable_sort(m_order.begin(), m_order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return descending ? claves[b] < claves[a] : claves[a] < claves[b];
    });
}

void ListaModel::sort(int column, Qt::SortOrder order)
{
    m_sortOrder = order;
    m_sortColumn = column;
    m_sortingOn = true;
    relayout([&] { sortStored(column, order); });
}

void ListaModel::relayout(const std::function<void()> &change)
{
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList persistentes = persistentIndexList();
    QList<int> storedBefore;
    storedBefore.reserve(persistentes.size());
    for (const QModelIndex &i : persistentes)
        storedBefore << storedRow(i.row());

    change();

    if (!persistentes.isEmpty()) {
        std::vector<std::uint32_t> shownOf(static_cast<size_t>(m_rows));
        for (int r = 0; r < m_rows; ++r)
            shownOf[size_t(storedRow(r))] = std::uint32_t(r);
        QModelIndexList after;
        after.reserve(persistentes.size());
        for (int i = 0; i < persistentes.size(); ++i)
            after << index(int(shownOf[size_t(storedBefore.at(i))]), persistentes.at(i).column());
        changePersistentIndexList(persistentes, after);
    }
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
