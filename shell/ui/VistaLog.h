#pragma once

#include <QAbstractItemView>

class QTimer;

// A single-column list view for the log: every row has the same height, so placing, painting
// and scrolling cost the same whether the list holds ten lines or a million, and appending a
// line never lays the whole list out again. A burst of lines is drawn at most once a frame: the
// view follows the current line, but does not repaint for every line of the burst.
class VistaLog : public QAbstractItemView
{
    Q_OBJECT
public:
    explicit VistaLog(QWidget *parent = nullptr);

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    void reset() override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags flags) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void paintEvent(QPaintEvent *event) override;
    void updateGeometries() override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void selectionChanged(const QItemSelection &selected,
                          const QItemSelection &deselected) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int alturaFila() const;
    int filas() const;
    void medir(int start, int end);
    void programarRepintado();
    void repintar();

    int m_anchoMaximo = 0;
    qsizetype m_caracteresMaximo = 0;
    bool m_seguirActual = false;
    QTimer *m_repintado;
};
