/*
 * Flat list model over an in-memory string list. Appends insert rows at the end and announce them;
 * clear resets the whole model.
 */
#include "shell/LogModel.h"

int LogModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant LogModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return m_lines.at(index.row());
    return {};
}

void LogModel::append(const QString &line)
{
    const int row = int(m_lines.size());
    beginInsertRows({}, row, row);
    m_lines.append(line);
    endInsertRows();
    Q_EMIT lineAppended(row);
}

void LogModel::append(const QStringList &lines)
{
    // Returns early, because an empty list would announce the range row to row - 1.
    if (lines.isEmpty())
        return;
    const int row = int(m_lines.size());
    beginInsertRows({}, row, row + int(lines.size()) - 1);
    m_lines.append(lines);
    endInsertRows();
    // Only the last new row is announced: adding three lines to five inserts rows 5 to 7 and
    // signals 7.
    Q_EMIT lineAppended(int(m_lines.size()) - 1);
}

void LogModel::clear()
{
    beginResetModel();
    m_lines.clear();
    endResetModel();
}
