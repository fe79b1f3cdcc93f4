#pragma once

#include "scheduler/Programados.h"

#include <QDialog>

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeWidget;
class ctrScheduledTask;

// Edits one programmed send: its name, its recipients with a text each, and its schedule. Most
// changes are written at once; "&Cerrar" writes the name and the schedule.
class frmNewMenAuto2 : public QDialog
{
    Q_OBJECT
public:
    explicit frmNewMenAuto2(QWidget *parent = nullptr);

    // Writing the number loads that send, when it is stored.
    qint32 codigo() const { return m_codigo; }
    void setCodigo(qint32 codigo);
    bool existe() const { return m_existe; }

    // Handlers of the pickers' events.
    void frmAux_CambiaMensaje(const QString &mensaje, bool prefijoAlias);
    void frmAux2_changeMensaje(qint64 id, const QString &mensaje);

    void msAgregarContactos();
    void cmdDelete_Click();
    void XPButton1_Click();
    void XPButton3_Click();
    void XPButton2_Click();
    void ListView1_ColumnClick(int column);

    QTabWidget *XTab1;
    QLineEdit *txtNombre;
    QLabel *lblTarea;
    QLabel *lblContactos;
    QTreeWidget *ListView1;
    QPushButton *cmdAdd;
    QPushButton *XPButton1;
    QPushButton *cmdDelete;
    QPushButton *XPButton3;
    std::array<QRadioButton *, 2> optTask;
    ctrScheduledTask *ctrScheduledTask1;
    QPushButton *XPButton2;

    // The summary of the control's schedule, as the general tab shows it.
    static QString resumen(const ctrScheduledTask &tarea);

private:
    void optTask_Click(int index);
    void cambioTarea();
    void msRecargarContactos();
    void msCargarLista();
    qint64 idSeleccionado() const;

    qint32 m_codigo = 0;
    bool m_existe = false;
    QString m_mensaje;
    bool m_prefijoAlias = false;
    int m_orden = 0;
    QList<programados::Mensaje> m_filas;
};
