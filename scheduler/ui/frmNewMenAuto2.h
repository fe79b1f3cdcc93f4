#pragma once

#include "scheduler/Programados.h"
#include "sending/Trabajador.h"
#include "shell/LecturaAparte.h"
#include "shell/RutinaCorta.h"

#include <QDialog>

#include <array>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeWidget;
class OrdenAparte;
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
    // Closing is refused while recipients are added or deleted; asked for while the recipients
    // are read, it is carried out once they are read.
    void reject() override;
    void done(int resultado) override;

    // Whether recipients are being read, written or deleted, or listed afterwards: the window
    // takes no change to them meanwhile.
    bool anadiendo() const { return m_anadiendo; }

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

Q_SIGNALS:
    // An addition is over: what it wrote is listed, or its failure was said.
    void contactosAnadidos();

private:
    struct Anadido;
    void anadidos();
    void finAnadido();
    bool ocupado();
    void msCargarTramo(int carga);
    void contarMensajes();
    void leido();
    void ordenada();
    // Whether what keeps the window from changes is only a read or a sort of its rows.
    bool soloLectura() const;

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
    bool m_anadiendo = false;
    int m_carga = 0;    // which filling of the list the pending slices belong to
    int m_cargadas = 0; // rows of m_filas listed so far
    std::shared_ptr<Anadido> m_anadido;
    QString m_espera;                                      // why the window takes no change now
    std::unique_ptr<RutinaCorta> m_rutina;                 // while its worker writes
    std::shared_ptr<QList<programados::Mensaje>> m_leidas; // being read on the worker
    OrdenAparte *m_ordenAparte;
    std::optional<int> m_cierre; // a close asked for during the read
    // Last, so that they are the first to go: a window freed under an addition or a read waits
    // for it.
    Trabajador m_trabajador;
    LecturaAparte m_lector;
};
