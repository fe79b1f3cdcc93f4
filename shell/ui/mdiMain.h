#pragma once

#include <QMainWindow>

class QMdiArea;

// The main window: the frame every other window lives in.
class mdiMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit mdiMain(QWidget *parent = nullptr);

    QMdiArea *mdiArea() const { return m_area; }
    // Shows a window as a child of the frame (modeless).
    void showChild(QWidget *form);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void abrirBaseDatosInicial();

    QMdiArea *m_area;
    bool m_activated = false;
};
