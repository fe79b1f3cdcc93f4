#pragma once

#include "addressbook/Destinatarios.h"
#include "sending/Outbox.h"
#include "sending/ui/BandejaModelo.h"

#include <QWidget>

#include <optional>

class XPButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QTreeView;
class crtAutoComplete;
class CuentaBandeja;
class RellenoBandeja;

// The send window: compose a message, choose the account and the recipients, queue it into the
// outbox, and watch and handle the outbox.
class frmEnvio : public QWidget
{
    Q_OBJECT
public:
    explicit frmEnvio(QWidget *parent = nullptr);
    ~frmEnvio() override;

    // Number of the account selected in the account box; -1 until one is chosen.
    int iCanal = -1;
    // Length of that account's start and end texts together.
    int iLongTextos = 0;

    // Reloads the account box, keeping the chosen account (or selecting the principal one).
    void msCargarCanales() { msCargarCanales(true); }
    // Without `primeraVez` a database without accounts asks nothing: the box is left empty.
    void msCargarCanales(bool primeraVez);
    // Counts the message again after someone else changed its text.
    void txtMensaje_cambiar();
    // Rereads the outbox and refills the list at once.
    void msActualizaLista();
    void msAbrirBandeja();
    void msCargarBandeja();
    // The list for the outbox as `marca` found it, counted elsewhere: read again when it
    // changed. Throws db::Error.
    void msCargarBandeja(const outbox::Marca &marca);
    void msCargarAlias();
    // Shows the sending switch as on or off (button, label and picture).
    void msEstadoEnvio(bool activo);

    // The user's actions, callable as the buttons do.
    void cmdAnadir_Click();
    void cmdAbonados_Click();
    void cmdEliminar_Click();
    void cmdEliminarTodos_Click();
    void cmdModificar_Click();
    void cmdEnviar_Click();
    // After a forced send's cycle: the list and the accounts as the cycle left them.
    void alTerminarEnvio();
    void cmdSaldo_MouseDown();
    void cmdRecarga_MouseDown();
    void cmdEnvMult_Click();
    void cmdMenPro_Click();
    void imgmt_DblClick();
    void Timer1_Timer();
    void ListView1_ColumnClick(int column);

    // A message taken back for change that was not queued again goes back into the outbox as
    // it was; the window does this when it closes, the main window before it ends.
    void devolverRetirado();
    bool hayRetirado() const { return m_retirado.has_value(); }

    // Was the window closed while loading (a wrong database file)?
    bool descargado() const { return m_descargado; }
    // The number of rows the list was last filled with; -1 forces a refill.
    int cuentaRecordada() const { return m_cuenta; }

    QComboBox *ImageCombo1;
    crtAutoComplete *crtAutoComplete1;
    QLineEdit *txtDestinos;
    QPlainTextEdit *txtMensaje;
    QLabel *lblCaracteres;
    QLabel *lblmas;
    QPushButton *cmdAbonados;
    QPushButton *cmdAnadir;
    QTreeView *ListView1;
    BandejaModelo *modelo;
    QLabel *lblcont;
    QLabel *lmt;
    QLabel *imgmt;
    QPushButton *cmdEnviar;
    QPushButton *cmdEliminar;
    QPushButton *cmdModificar;
    QPushButton *cmdEliminarTodos;
    QPushButton *cmdEnvMult;
    QPushButton *cmdMenPro;
    QPushButton *CmdSalir;
    XPButton *cmdSaldo;
    XPButton *cmdRecarga;
    QTimer *Timer1;

    // The size the window opens with, also inside the main window.
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void Form_Load();
    void actualizarContador();
    // The warning that the message takes more than one SMS, for the text the box holds.
    void avisarLargo();
    // The outbox changed: the list reads it again, whatever its number of rows.
    void seguirBandeja();
    // Has the outbox changed since the list read it? The list follows when it has.
    void comprobarBandeja();
    // The account of the selected entry; -1 when none is selected.
    int canalSeleccionado() const;
    void reflejarEnvio();
    void cerrar();
    int filaSeleccionada() const;
    bool confirmarFila(const QString &inicio, int fila);
    void bandejaCambiada();
    void colocarAlActivar();
    void colocarAlCambiarTamano();
    // The balance query's answer, once it is over.
    // `sinClave`: the account's password cannot be read here, and why.
    void alConsultarSaldo(const QString &resultado, const QString &sinClave);

    int m_cuenta = 0;
    // The highest Id the list was last filled with.
    qint64 m_ultimoId = 0;
    // A large outbox read again after the window's first fill is read on a worker.
    RellenoBandeja *m_relleno = nullptr;
    CuentaBandeja *m_contador = nullptr;
    bool m_cargada = false;
    bool m_descargado = false;
    bool m_avisarErrores = false;
    bool m_enganchado = false;
    bool m_enPrimeraVez = false;
    std::optional<outbox::Retirado> m_retirado;
    // The contacts the picker put into the recipients line, while the line still names them.
    destinatarios::Eleccion m_eleccion;
};
