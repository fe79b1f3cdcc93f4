#pragma once

#include "controls/ListaVista.h"
#include "runtime/db.h"

#include <QByteArray>
#include <QWidget>

#include <optional>

class ListaModel;
class QDateEdit;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QTimer;
class QTreeView;

// The sent history, newest first: sort it by any column, resend one message, delete the
// messages before a day or all of them.
class frmHEnvios : public QWidget
{
    Q_OBJECT
public:
    explicit frmHEnvios(QWidget *parent = nullptr);

    void msCargarHistorico();
    // Reads what is still missing of the list at once (the list fills itself in the background).
    void completarCarga();
    bool cargando() const { return m_pendiente; }
    static bool EsFecha(const QString &text);
    void msBorrarAnteriores();
    void msBorrarTodos();
    void XPButton1_Click();
    void XPButton2_Click();
    void ListView1_ColumnClick(int column);

    QTreeView *ListView1;
    ListaModel *modelo;
    QGroupBox *Frame1;
    QRadioButton *Option1_0;
    QRadioButton *Option1_1;
    QDateEdit *txtfecha;
    QPushButton *XPButton1;
    QPushButton *XPButton2;
    QPushButton *cmdClose;

    // The size the window opens with, also inside the main window.
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void cargarTramo(int limite, bool mostrar = true);
    // The rows the history took since the list read it join the list in their places.
    void anadirNuevas();
    // The list is read whole: what the history took meanwhile joins it now.
    void cargaTerminada();
    int leerFilas(db::Cursor &filas, bool recordar);
    void colocar();
    void cerrar();
    void repartirColumnas();
    void errorAlBorrar(const db::Error &e);
    // The row selected before the list was read again, looked for as the blocks come in.
    void volverASeleccion();
    std::optional<SeleccionRecordada> m_seleccion;

    QTimer *m_tramos = nullptr;
    bool m_pendiente = false;
    QByteArray m_ultimoRegistro;
    qint64 m_ultimoRowid = 0;
    // The last row stored in the history that the list holds.
    qint64 m_mayorRowid = 0;
    // The history took rows while the list was being read.
    bool m_nuevas = false;
};
