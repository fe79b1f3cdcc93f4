#pragma once

#include <QWidget>

class VistaLog;
class QMdiSubWindow;
class QModelIndex;
class QTimer;

// The log panel: a child window docked along the bottom of the main window, a view on the log
// lines that msLog appends.
class frmLog : public QWidget
{
    Q_OBJECT
public:
    explicit frmLog(QWidget *parent = nullptr);

    VistaLog *List1;
    QTimer *Timer1;

    // Docks the panel along the bottom edge of the main window's client area, at full width.
    void msPosicionar();
    // The panel's outer height (frame included), which the page window leaves free above it.
    int alturaPanel() const;
    // The client height the panel was designed with.
    static int alturaCliente();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void acoplar();
    QMdiSubWindow *marco();
    void List1_DblClick(const QModelIndex &index);
    void lineaAgregada(int row);

    QMdiSubWindow *m_marco = nullptr;
};
