#pragma once

#include <QAbstractListModel>
#include <QStringList>

// The lines of the log panel, kept in memory only; the panel is a view on this model.
class LogModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void append(const QString &line);
    void append(const QStringList &lines);
    void clear();
    const QStringList &lines() const { return m_lines; }

Q_SIGNALS:
    // A line was appended; the panel selects it, which scrolls the list to it.
    void lineAppended(int row);

private:
    QStringList m_lines;
};
