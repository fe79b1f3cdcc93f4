/*
 * Implements the first-run chooser and the setup of an account the user already holds. The chooser
 * hides itself and runs either the account setup or the web sign-up modally. If the chooser still
 * exists afterwards, it closes with the code of the button pressed. The setup dialog checks the
 * typed fields locally, then passes user and password to ComprobarCuentaEn. Its callback
 * alComprobar reads the result string: "-1" and "-2" are refusals, and any other value is stored
 * as the balance through NewChannel. Both dialogs can be opened by name through actions registered
 * when the program starts.
 */
#include "accounts/ui/frmTipoRegistro.h"

#include "accounts/mdoCanales.h"
#include "accounts/ui/Comprobacion.h"
#include "accounts/ui/frmCanales.h"
#include "accounts/ui/frmWregistro.h"
#include "controls/CaracterAjeno.h"
#include "runtime/Dialogs.h"
#include "runtime/Forms.h"
#include "sending/mdoSendQuadrel.h"
#include "shell/AppEvents.h"
#include "shell/Rutinas.h"
#include "shell/Secrets.h"
#include "shell/mdoMain.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using runtime::Buttons;
using runtime::Icon;

namespace {

// Builds a named button with autoDefault off, so a button that merely has the focus does not take
// Enter; only a button set as default with setDefault does.
QPushButton *boton(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// Runs during static initialisation so that other code can open the chooser by the name
// "frmTipoRegistro.ShowModal"; the action returns exec()'s result wrapped in a QVariant, and the
// bool exists only to make the call happen.
const bool registered = runtime::Forms::registerAction(
    QStringLiteral("frmTipoRegistro.ShowModal"),
    [](const QVariantList &) { return QVariant(runtime::Forms::get<frmTipoRegistro>()->exec()); });

} // namespace

frmTipoRegistro::frmTipoRegistro(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmTipoRegistro"));
    setWindowTitle(QStringLiteral("Corvane Dadovezo SMS"));
    Label2 = new QLabel(
        QStringLiteral(
            "Se ha detectado que no tiene una Cuenta configurada en Corvane Dadovezo SMS"),
        this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label1 = new QLabel(QStringLiteral("Por favor indíquenos si Vd. ya es un usuario registrado."),
                        this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = Label2->font();
    bold.setBold(true);
    Label2->setFont(bold);
    cmdUR = boton(this, "cmdUR", QStringLiteral("Soy usuario registrado"));
    cmdURR = boton(this, "cmdURR", QStringLiteral("Deseo registrarme (Registro gratuito)"));
    auto *botones = new QHBoxLayout;
    botones->addWidget(cmdUR);
    botones->addWidget(cmdURR);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label2);
    layout->addWidget(Label1);
    layout->addSpacing(12);
    layout->addLayout(botones);
    connect(cmdUR, &QPushButton::clicked, this, [this] { elegir(kRegistrado); });
    connect(cmdURR, &QPushButton::clicked, this, [this] { elegir(kRegistrarse); });
}

// The choice is stored before the nested dialog runs. The chooser is hidden so it does not stay on
// screen beneath that dialog. done(eleccion) makes exec() return 100 or 200 whether the nested
// dialog was accepted or cancelled. The QPointer skips done() if the chooser was deleted while the
// nested modal loop ran. Closing the chooser without a button leaves exec() with the rejected
// result and m_eleccion at 0.
void frmTipoRegistro::elegir(int eleccion)
{
    m_eleccion = eleccion;
    QPointer<frmTipoRegistro> self(this);
    hide();
    if (eleccion == kRegistrado)
        runtime::Forms::get<frmIniCanal>()->exec();
    else
        runtime::Forms::get<frmWregistro>()->exec();
    if (self)
        done(eleccion);
}

frmIniCanal::frmIniCanal(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmIniCanal"));
    setWindowTitle(QStringLiteral("Configuración"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setText(QStringLiteral("Usted ya dispone de una cuenta en la plataforma de mensajes, "
                                   "inserte su nombre de usuario y contraseña para completar la "
                                   "instalación"));
    // Makes a named line edit; boxes flagged as passwords echo masked characters.
    auto caja = [this](const char *name, bool clave) {
        auto *box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        if (clave)
            box->setEchoMode(QLineEdit::Password);
        return box;
    };
    txtUsuario = caja("txtUsuario", false);
    txtClave = caja("txtClave", true);
    txtClave2 = caja("txtClave2", true);
    cmdAceptar = boton(this, "cmdAceptar", QStringLiteral("&Aceptar"));
    cmdAceptar->setDefault(true);
    cmdCancelar = boton(this, "cmdCancelar", QStringLiteral("&Cancelar"));

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Usuario :"), this), 0, 0);
    grid->addWidget(txtUsuario, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Contraseña :"), this), 1, 0);
    grid->addWidget(txtClave, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Repita la Contraseña :"), this), 2, 0);
    grid->addWidget(txtClave2, 2, 1);
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(cmdAceptar);
    botones->addWidget(cmdCancelar);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(grid);
    layout->addLayout(botones);
    setTabOrder(txtUsuario, txtClave);
    setTabOrder(txtClave, txtClave2);
    // Width fixed at 420 pixels; the height is whatever the layout asks for.
    resize(420, sizeHint().height());

    connect(cmdAceptar, &QPushButton::clicked, this, &frmIniCanal::cmdAceptar_Click);
    connect(cmdCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

// The checks run in this order and stop at the first failure: RechazarInicio, the two passwords
// differing, an empty user, an empty password, and foreign characters in the user. Because the
// comparison comes first, two empty passwords pass it and are then caught by the empty-password
// check. The dialog stays open after a failure, so the user can correct the fields.
void frmIniCanal::cmdAceptar_Click()
{
    if (RechazarInicio(this))
        return;
    if (txtClave->text() != txtClave2->text()) {
        runtime::MsgBox(QStringLiteral("Los datos insertados en los campos Contraseña no "
                                       "coinciden, inserte de nuevo la Contraseña"),
                        Icon::Critical, Buttons::OK, {}, 1, this);
        return;
    }
    if (txtUsuario->text().isEmpty()) {
        runtime::MsgBox(QStringLiteral("Debe dar valor al campo USUARIO"), Icon::Critical,
                        Buttons::OK, {}, 1, this);
        return;
    }
    if (txtClave->text().isEmpty()) {
        runtime::MsgBox(QStringLiteral("Debe dar valor al campo CONTRASEÑA"), Icon::Critical,
                        Buttons::OK, {}, 1, this);
        return;
    }
    if (RechazarCaracterAjeno(txtUsuario, QStringLiteral("El Usuario"), this))
        return;
    // The outcome reaches alComprobar only through this callback, which carries the result string
    // and the values the check read.
    ComprobarCuentaEn(this, txtUsuario->text(), txtClave->text(),
                      [this](const QString &resultado, const ValoresCuenta &valores) {
                          alComprobar(resultado, valores);
                      });
}

// "-1" means authentication was refused and "-2" that the platform could not be reached. In both
// cases a message is shown and the dialog stays open. Any other string is passed to NewChannel
// unchanged as the balance. For example, "12" stores the account with balance "12" and the mobile
// read by the check.
void frmIniCanal::alComprobar(const QString &resultado, const ValoresCuenta &valores)
{
    if (resultado == QLatin1String("-1")) {
        runtime::MsgBox(QStringLiteral("Autentificación Denegada, Revise Usuario y Contraseña y "
                                       "que su Cuenta esté Activada, verifique sus datos"),
                        Icon::Critical, Buttons::OK, {}, 1, this);
        return;
    }
    if (resultado == QLatin1String("-2")) {
        // No answer is no balance: an account stored now would be unchecked, its balance -2.
        runtime::MsgBox(QStringLiteral("Error de conexión. Imposible conectar con Corvane "
                                       "Dadovezo, revise su conexión a Internet."),
                        Icon::Critical, Buttons::OK, {}, 1, this);
        return;
    }
    // The message box and the calls below run other code while this dialog waits. accept() is
    // called only if the dialog still exists afterwards.
    QPointer<frmIniCanal> self(this);
    if (NewChannel(resultado, valores.movil)) {
        runtime::MsgBox(QStringLiteral("Se completó con éxito la configuración.\r\n\r\nSu Cuenta "
                                       "está dada de alta en la aplicación\r\n\r\nPuede acceder a "
                                       "la configuración de cuentas para personalizar su cuenta"),
                        Icon::Information, Buttons::OK, {}, 1, this);
        // The sending window is asked to reload its accounts by name, and only when it is loaded,
        // so this step never creates it.
        if (runtime::Forms::IsFormLoaded(QStringLiteral("frmEnvio")))
            runtime::Forms::run(QStringLiteral("frmEnvio.msCargarCanales"));
        if (frmCanales *cuentas = runtime::Forms::find<frmCanales>())
            cuentas->msrefrescar();
        // Tells every listener, such as the page window, that the set of accounts changed.
        Q_EMIT AppEvents::instance().accountsChanged();
        if (self)
            accept();
        return;
    }
    // On a failed store the dialog stays open and the database chooser is shown.
    runtime::MsgBox(
        QStringLiteral("No pudo completarse con éxito la configuración, verifique los datos"),
        Icon::Critical, Buttons::OK, {}, 1, this);
    // The chooser keeps the mode it was last shown in.
    runtime::Forms::run(QStringLiteral("frmSelectDB.ShowModal"));
}

// Returns true only when AltaPrimeraVez reports Guardada. Any other result, or any exception
// handled here, gives false after a message. The more specific handlers come first. A db::Error of
// kind Command or MissingField goes to AvisoBaseDatosNoValida; other db::Error kinds show their
// own description.
bool frmIniCanal::NewChannel(const QString &saldo, const QString &movil)
{
    try {
        return Canales::AltaPrimeraVez(txtUsuario->text(), txtClave->text(), saldo, movil) ==
               Canales::Alta::Guardada;
    } catch (const db::Error &e) {
        if (e.kind() == db::ErrorKind::Command || e.kind() == db::ErrorKind::MissingField)
            AvisoBaseDatosNoValida(this);
        else
            runtime::MsgBox(QStringLiteral("Error guardando la Cuenta: ") + e.description(),
                            Icon::Critical, Buttons::OK, {}, 1, this);
    } catch (const Secrets::KeyError &e) {
        // The password could not be sealed: the key says why, and how to mend it.
        runtime::MsgBox(e.text(), Icon::Critical, Buttons::OK, {}, 1, this);
    } catch (const std::exception &) {
        runtime::MsgBox(QStringLiteral("Error guardando la Cuenta."), Icon::Critical, Buttons::OK,
                        {}, 1, this);
    }
    // Reached after any of the handled exceptions.
    return false;
}
