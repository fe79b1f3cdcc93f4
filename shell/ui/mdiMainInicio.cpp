// The main window's start: its first activation opens the database, runs the first-run check
// (its balance query goes on its own, with its version question), then offers the missed runs of
// today, and says the activation is over once that question is answered.
#include "shell/ui/mdiMain.h"

#include "shell/ui/frmSelectDB.h"

#include "accounts/mdoCanales.h"
#include "runtime/Forms.h"
#include "runtime/Settings.h"
#include "sending/ConsultaSaldo.h"
#include "sending/mdoSendQuadrel.h"
#include "shell/mdoDB.h"
#include "shell/mdoMain.h"

#include <QDialog>
#include <QScopedValueRollback>

#include <exception>

namespace {

const QString kBD = QStringLiteral("BD");
const QString kPath = QStringLiteral("Path");

// Set while the first activation runs the first-run check.
bool primeraVezAlArrancar = false;

// The first-run choice. Closing it at start-up chooses no account: the program has nothing to
// send from, and ends as closing the main window ends it, with its database closed and nothing
// lost. Asked later (the send window, the list publication find no account), closing it is a
// "Cancelar": the user's windows stay as they are.
void preguntarTipoRegistro()
{
    const QVariant eleccion = runtime::Forms::run(QStringLiteral("frmTipoRegistro.ShowModal"));
    if (!primeraVezAlArrancar || !eleccion.isValid() || eleccion.toInt() != QDialog::Rejected)
        return;
    if (mdiMain *main = runtime::Forms::find<mdiMain>())
        main->close();
    else
        mdiMain::terminar(0);
}

} // namespace

void mdiMain::primeraActivacion()
{
    // When nothing else opens, the user picks a file; without one that passes the probe the
    // program cannot run.
    auto elegir = [this]() {
        frmSelectDB::mostrarPreparado(QStringLiteral("keyBD"), this);
        const QString elegida = runtime::Settings::get(kBD, kPath, QString());
        // A valid file the chooser could not open (another program has it) is no choice either.
        if (!cnBaseDatos().isOpen() || !EsBaseDatosValida(elegida)) {
            cnBaseDatos().close();
            mdiMain::terminar(0);
            return false;
        }
        return true;
    };

    if (!AbrirBaseDatosDeInicio(elegir))
        return;

    // The page window was first loaded before the database was open.
    runtime::Forms::run(QStringLiteral("frmweb.cargarfondo"));

    try {
        const QScopedValueRollback alArrancar(primeraVezAlArrancar, true);
        msPrimeraVez();
    } catch (const std::exception &) {
    }
    // The user left at the first-run choice.
    if (m_cerrada)
        return;
    // The start-up balance check goes on its own; the due-run question waits for its end, as
    // one routine at a time, and what the start does next waits for that question.
    auto pendientes = [this] {
        if (m_cerrada)
            return;
        // A step of the activation: its failure is logged, and the start goes on.
        try {
            runtime::Forms::run(QStringLiteral("clsTareasPendientes.PendientesEnviar"));
        } catch (...) {
            msLog(CausaDelError());
        }
        if (!m_cerrada)
            Q_EMIT primeraActivacionTerminada();
    };
    if (ConsultaSaldo *consulta = ConsultaSaldo::actual())
        connect(consulta, &ConsultaSaldo::finished, this, pendientes);
    else
        pendientes();
}

// ---- First-run check ------------------------------------------------------------------------

void mdiMain::msPrimeraVez()
{
    const std::optional<Canales::CuentaPrincipal> cuenta = Canales::LeerCuentaPrincipal();
    if (!cuenta) {
        runtime::Forms::run(QStringLiteral("frmweb.msPosicionar"));
        preguntarTipoRegistro();
        return;
    }
    if (cuenta->usable) {
        // A cycle already running brings the account's balance with its reply (nothing
        // starts then); the check goes on its own, its question after it.
        SendAutCuenta(qint16(cuenta->canal));
        return;
    }
    // Configured all the same: the box at open said which password to type again, and where.
    // Without a user there is nothing to type it for: the setup completes the account.
    if (cuenta->claveIlegible && cuenta->conUsuario)
        return;
    runtime::Forms::run(QStringLiteral("frmNewCanal.PrepararEdicion"),
                        {cuenta->canal, cuenta->nombre, cuenta->host, cuenta->puerto});
    preguntarTipoRegistro();
}
