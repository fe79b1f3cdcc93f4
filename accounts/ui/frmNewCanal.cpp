/*
 * The account editor dialog: it builds the account boxes, three sender choices and hidden
 * connection fields, then fills them for an edit from a record set or from the registered
 * PrepararEdicion action. Saving runs in two halves: cmdAceptar_Click refuses early on
 * permissions, missing fields, an unreadable stored password or foreign characters, then starts
 * the platform's credential check, whose answer reaches alComprobar, which asks, re-checks and
 * inserts or updates through Canales. The load-time members (bEditar, iCanalEditado,
 * m_claveCargada, m_claveGuardada, m_movilCuenta) are what both halves compare against, so a load
 * must precede the save. The condiciones dialog shows the custom sender terms.
 */
#include "accounts/ui/frmNewCanal.h"

#include "accounts/mdoCanales.h"
#include "accounts/ui/Comprobacion.h"
#include "controls/CaracterAjeno.h"
#include "runtime/Dialogs.h"
#include "runtime/Forms.h"
#include "sending/Permisos.h"
#include "sending/PlatformService.h"
#include "sending/mdoSendQuadrel.h"
#include "shell/Rutinas.h"
#include "shell/Secrets.h"
#include "shell/mdoMain.h"
#include "shell/ui/ImageLists.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QValidator>

using runtime::Buttons;
using runtime::Icon;

namespace {

// Only what a sender text may hold gets in, typed or pasted.
class ValidadorRemitente : public QValidator
{
public:
    using QValidator::QValidator;
    // The first refused character makes the whole new text Invalid, so a paste with one bad
    // character is dropped entirely and the box keeps its previous text; an empty text is
    // Acceptable and Intermediate is never returned.
    State validate(QString &input, int &) const override
    {
        for (QChar c : input) {
            if (!Canales::CaracterRemitenteValido(c))
                return Invalid;
        }
        return Acceptable;
    }
};

// The box is a child of parent, so the dialog owns and deletes it; the object name keeps the
// widget findable by its name.
QLineEdit *caja(QWidget *parent, const char *name, int maxLength)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setMaxLength(maxLength);
    return box;
}

QPushButton *boton(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Enter moves between the boxes; it never presses a button by itself.
    b->setAutoDefault(false);
    return b;
}

// A QLabel has no clicked signal, so these 16x16 info icons act as buttons only through the
// dialog's eventFilter, which must be installed on each of them.
QLabel *imagenInformacion(QWidget *parent, const QString &name, const QString &tip)
{
    auto *image = new QLabel(parent);
    image->setObjectName(name);
    image->setPixmap(
        parent->style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    image->setToolTip(tip);
    image->setCursor(Qt::PointingHandCursor);
    return image;
}

// Registered at static initialisation under the action name; args are channel number, name, host
// and port, in that order, and a missing argument reads as 0 or empty. Only these fields and the
// type combo (index 2) change: user, password, sender and the loaded password state are left as
// they were.
const bool registered = runtime::Forms::registerAction(
    QStringLiteral("frmNewCanal.PrepararEdicion"), [](const QVariantList &args) {
        frmNewCanal *form = runtime::Forms::get<frmNewCanal>();
        form->bEditar = true;
        form->iCanalEditado = qint16(args.value(0).toInt());
        form->txtNombre->setText(args.value(1).toString());
        form->txtSMSHost->setText(args.value(2).toString());
        form->txtSMSPort->setText(args.value(3).toString());
        form->cmbTipo->setCurrentIndex(2);
        return QVariant();
    });

} // namespace

frmNewCanal::frmNewCanal(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmNewCanal"));
    setWindowTitle(QStringLiteral("Mantenimiento de Cuenta"));
    setWindowIcon(ImageLists::imageList4(19));

    txtUsuario = caja(this, "txtUsuario", 50);
    txtClave = caja(this, "txtClave", 50);
    txtClave->setEchoMode(QLineEdit::Password);
    txtNombre = caja(this, "txtNombre", 50);

    auto *grupo = new QButtonGroup(this);
    // The index of each choice is the remopc value that CargarCuenta reads and msOpcionRemitente
    // returns: 0 default sender, 1 registered mobile, 2 custom.
    const QString opciones[3] = {QStringLiteral("Predeterminado Corvane Dadovezo"),
                                 QStringLiteral("Mi número de móvil registrado: "),
                                 QStringLiteral("Personalizado")};
    for (int i = 0; i < 3; ++i) {
        Option1[i] = new QRadioButton(opciones[i], this);
        Option1[i]->setObjectName(QStringLiteral("Option1_%1").arg(i));
        grupo->addButton(Option1[i], i);
        // clicked fires only on user clicks, so code that calls setChecked must also call
        // Option1_Click itself, as the constructor and CargarCuenta do.
        connect(Option1[i], &QRadioButton::clicked, this, [this, i] { Option1_Click(i); });
    }
    txtMovil = new QLabel(this);
    txtMovil->setObjectName(QStringLiteral("txtMovil"));
    // Eleven characters is the sender limit the condiciones text states; the validator further
    // limits which characters get in.
    txtRemitente = caja(this, "txtRemitente", 11);
    txtRemitente->setValidator(new ValidadorRemitente(txtRemitente));
    txtRemitente->setToolTip(QStringLiteral("Lea las condiciones para Remitente personalizado"));
    L2 = new QLabel(QStringLiteral("REMITENTE usuario texto"), this);
    L2->setObjectName(QStringLiteral("L2"));
    // L1 and L2 form the activation hint and stay hidden unless the custom choice is checked.
    L1 = new QLabel(QStringLiteral("Para activar su remitente envíe al ") +
                        PlatformService::shortNumber() + QStringLiteral(" el mensaje"),
                    this);
    L1->setObjectName(QStringLiteral("L1"));
    L1->hide();
    L2->hide();

    txtinicio = caja(this, "txtinicio", 50);
    txtfinal = caja(this, "txtfinal", 50);
    importacion = new QCheckBox(
        QStringLiteral("Incluir textos inicio/final en importación de mensajes"), this);
    importacion->setObjectName(QStringLiteral("importacion"));

    cmdAceptar = boton(this, "cmdAceptar", QStringLiteral("&Guardar"));
    CmdSalir = boton(this, "CmdSalir", QStringLiteral("&Cerrar"));
    XPButton1 = boton(this, "XPButton1", QStringLiteral("&Recargar Saldo para esta Cuenta"));

    Image4[0] = imagenInformacion(this, QStringLiteral("Image4_0"), QStringLiteral("Información"));
    Image4[1] = imagenInformacion(this, QStringLiteral("Image4_1"), QStringLiteral("Información"));
    // This third icon is named Image4_4 and eventFilter maps it to Image4_Click(4), the index that
    // opens the conditions dialog.
    Image4[2] = imagenInformacion(this, QStringLiteral("Image4_4"),
                                  QStringLiteral("Ver Condiciones de Remittente"));
    for (QLabel *image : Image4)
        image->installEventFilter(this);

    // These hidden fields carry the connection values: maximum length, port 80 and the editor host
    // by default. Host and maximum length are saved, and port and host must be non-empty in
    // alComprobar, so only PrepararEdicion or a loaded record can change them.
    txtMaxMen = caja(this, "txtMaxMen", 3);
    txtMaxMen->setText(QString::number(PlatformService::kCaracteresSms));
    txtSMSPort = caja(this, "txtSMSPort", 32767);
    txtSMSPort->setText(QStringLiteral("80"));
    txtSMSHost = caja(this, "txtSMSHost", 32767);
    txtSMSHost->setText(Canales::HostEditor());
    cmbTipo = new QComboBox(this);
    cmbTipo->setObjectName(QStringLiteral("cmbTipo"));
    cmbTipo->addItems(
        {QStringLiteral("HTTP"), QStringLiteral("HTTP Proxy"), QStringLiteral("Corvane Dadovezo")});
    // They are added to the main layout later, so they keep a place there while never being shown.
    for (QWidget *hidden : {static_cast<QWidget *>(txtMaxMen), static_cast<QWidget *>(txtSMSPort),
                            static_cast<QWidget *>(txtSMSHost), static_cast<QWidget *>(cmbTipo)})
        hidden->hide();

    // Layout.
    auto *cuenta = new QGroupBox(QStringLiteral("Cuenta"), this);
    auto *gc = new QGridLayout(cuenta);
    auto label = [](const QString &text, QWidget *parent) { return new QLabel(text, parent); };
    gc->addWidget(label(QStringLiteral("Nombre de la Cuenta"), cuenta), 0, 0);
    gc->addWidget(txtNombre, 0, 1);
    gc->addWidget(label(QStringLiteral("Usuario"), cuenta), 1, 0);
    gc->addWidget(txtUsuario, 1, 1);
    gc->addWidget(label(QStringLiteral("Contraseña"), cuenta), 2, 0);
    gc->addWidget(txtClave, 2, 1);

    auto *remitente = new QGroupBox(this);
    auto *gr = new QGridLayout(remitente);
    auto *cabecera = new QHBoxLayout;
    cabecera->addWidget(label(QStringLiteral("Remitente Personalizado"), remitente));
    cabecera->addWidget(Image4[2]);
    cabecera->addStretch();
    gr->addLayout(cabecera, 0, 0, 1, 2);
    gr->addWidget(Option1[0], 1, 0, 1, 2);
    gr->addWidget(Option1[1], 2, 0);
    gr->addWidget(txtMovil, 2, 1);
    gr->addWidget(Option1[2], 3, 0);
    gr->addWidget(txtRemitente, 3, 1);
    gr->addWidget(L2, 4, 0, 1, 2);
    gr->addWidget(L1, 5, 0, 1, 2);

    auto *textos = new QGroupBox(this);
    auto *gt = new QGridLayout(textos);
    auto *inicio = new QHBoxLayout;
    inicio->addWidget(label(QStringLiteral("Texto inicio de mensaje"), textos));
    inicio->addWidget(Image4[0]);
    inicio->addStretch();
    auto *final = new QHBoxLayout;
    final->addWidget(label(QStringLiteral("Texto final de mensaje"), textos));
    final->addWidget(Image4[1]);
    final->addStretch();
    gt->addLayout(inicio, 0, 0);
    gt->addWidget(txtinicio, 0, 1);
    gt->addLayout(final, 1, 0);
    gt->addWidget(txtfinal, 1, 1);
    gt->addWidget(importacion, 2, 0, 1, 2);

    auto *botones = new QHBoxLayout;
    botones->addWidget(XPButton1);
    botones->addStretch();
    botones->addWidget(cmdAceptar);
    botones->addWidget(CmdSalir);

    auto *main = new QVBoxLayout(this);
    main->addWidget(cuenta);
    main->addWidget(remitente);
    main->addWidget(textos);
    main->addLayout(botones);
    for (QWidget *hidden : {static_cast<QWidget *>(txtMaxMen), static_cast<QWidget *>(txtSMSPort),
                            static_cast<QWidget *>(txtSMSHost), static_cast<QWidget *>(cmbTipo)})
        main->addWidget(hidden);

    setTabOrder(txtNombre, txtUsuario);
    setTabOrder(txtUsuario, txtClave);

    // Starting on the default sender clears and disables the sender box; CargarCuenta may then
    // pick another choice.
    Option1[0]->setChecked(true);
    Option1_Click(0);

    // Enter walks Nombre, Usuario, Contraseña and then only moves focus to Guardar, since boton
    // turns autoDefault off for every button.
    connect(txtNombre, &QLineEdit::returnPressed, txtUsuario, qOverload<>(&QWidget::setFocus));
    connect(txtUsuario, &QLineEdit::returnPressed, txtClave, qOverload<>(&QWidget::setFocus));
    connect(txtClave, &QLineEdit::returnPressed, cmdAceptar, qOverload<>(&QWidget::setFocus));
    // The hint text follows both the sender and the user, since the activation message quotes
    // both.
    connect(txtRemitente, &QLineEdit::textChanged, this, &frmNewCanal::actualizarPista);
    connect(txtUsuario, &QLineEdit::textChanged, this, &frmNewCanal::actualizarPista);
    connect(cmdAceptar, &QPushButton::clicked, this, &frmNewCanal::cmdAceptar_Click);
    connect(CmdSalir, &QPushButton::clicked, this, &QDialog::reject);
    connect(XPButton1, &QPushButton::clicked, this, &frmNewCanal::XPButton1_Click);
}

// The password box shows ClaveLegible of the stored value, and that shown text is kept in
// m_claveCargada, so a save can tell an untouched password by comparing the box to it. A remopc
// outside 0 to 2 leaves the constructor's default choice.
void frmNewCanal::CargarCuenta(const db::Recordset &rs)
{
    bEditar = true;
    iCanalEditado = qint16(rs.field(QStringLiteral("Canal")).toInt());
    txtNombre->setText(rs.text(QStringLiteral("Nombre")));
    txtSMSHost->setText(rs.text(QStringLiteral("Host")));
    txtSMSPort->setText(rs.text(QStringLiteral("Puerto")));
    txtUsuario->setText(rs.text(QStringLiteral("Usuario")));
    m_nombreCargado = rs.text(QStringLiteral("Nombre"));
    m_claveGuardada = rs.field(QStringLiteral("Clave"));
    m_claveCargada = Canales::ClaveLegible(m_claveGuardada);
    txtClave->setText(m_claveCargada);
    const int remopc = int(rs.integer(QStringLiteral("remopc")));
    if (remopc >= 0 && remopc <= 2) {
        Option1[remopc]->setChecked(true);
        // This runs before the sender text is set below, because choices 0 and 2 clear the box;
        // with choice 0 the stored sender still ends up shown in the disabled box.
        Option1_Click(remopc);
    }
    txtRemitente->setText(rs.text(QStringLiteral("Remitente")));
    m_movilCuenta = rs.text(QStringLiteral("Movil"));
    const QString movil = Canales::UltimosNueve(m_movilCuenta);
    // Option1_Click(1) copied txtMovil before the mobile label was filled, so the sender is set
    // here from the record's mobile instead.
    if (remopc == 1)
        txtRemitente->setText(movil);
    txtinicio->setText(rs.text(QStringLiteral("tini")));
    txtfinal->setText(rs.text(QStringLiteral("tfin")));
    txtMovil->setText(movil);
    importacion->setChecked(rs.integer(QStringLiteral("imptextos")) == 1);
}

// Every call clears or replaces the sender text, so picking custom again discards what was typed
// there.
void frmNewCanal::Option1_Click(int index)
{
    switch (index) {
    case 0:
        txtRemitente->clear();
        txtRemitente->setEnabled(false);
        L1->hide();
        L2->hide();
        break;
    case 1:
        txtRemitente->setEnabled(false);
        txtRemitente->setText(txtMovil->text());
        L1->hide();
        L2->hide();
        break;
    default:
        txtRemitente->setEnabled(true);
        txtRemitente->clear();
        txtRemitente->setFocus();
        actualizarPista();
        L1->show();
        L2->show();
        break;
    }
}

// The text is rebuilt even while the hint is hidden; for example user u1 and sender TIENDA give
// "REMITENTE  u1  TIENDA".
void frmNewCanal::actualizarPista()
{
    if (Option1[2]->isChecked()) {
        L1->show();
        L2->show();
    }
    L2->setText(QStringLiteral("REMITENTE  ") + txtUsuario->text() + QStringLiteral("  ") +
                txtRemitente->text());
}

// With neither of the first two checked, the custom choice is reported, so 2 is the fallback.
int frmNewCanal::msOpcionRemitente() const
{
    if (Option1[0]->isChecked())
        return 0;
    if (Option1[1]->isChecked())
        return 1;
    return 2;
}

// The order matters: cheap local refusals come before the platform check, and nothing is stored
// here; storing happens only in alComprobar once the check answers.
void frmNewCanal::cmdAceptar_Click()
{
    if (RechazarInicio(this))
        return;
    // What was typed stays in the editor, to be saved once the batch is over.
    using permisos::Accion;
    if (bEditar && permisos::Rechazar(Accion::GuardarCuenta, this, iCanalEditado))
        return;
    if (faltaCampo())
        return;
    // Left as loaded, a stored password no key here opens is no password to check: the
    // platform would refuse the empty box. The question says why it cannot be read instead.
    if (bEditar && txtClave->text() == m_claveCargada && !m_claveGuardada.isNull()) {
        const Secrets::Unreadable sinClave =
            Secrets::whyUnreadable(cnBaseDatos(), m_nombreCargado, m_claveGuardada.toString());
        if (!sinClave.accounts.isEmpty()) {
            alComprobar(QStringLiteral("-1"), {},
                        Secrets::unreadablePasswordText(sinClave, cnBaseDatos().path(),
                                                        QStringLiteral("enviar con esta Cuenta")));
            return;
        }
    }
    // What the platform receives of the account, the check's request first.
    if (RechazarCaracterAjeno(txtUsuario, QStringLiteral("El Usuario"), this) ||
        (msOpcionRemitente() != 1 &&
         RechazarCaracterAjeno(txtRemitente, QStringLiteral("El Remitente"), this)) ||
        RechazarCaracterAjeno(txtinicio, QStringLiteral("El Texto de inicio"), this) ||
        RechazarCaracterAjeno(txtfinal, QStringLiteral("El Texto final"), this))
        return;
    // The editor asks its questions after the check.
    ComprobarCuentaEn(this, txtUsuario->text(), txtClave->text(),
                      [this](const QString &resultado, const ValoresCuenta &valores) {
                          alComprobar(resultado, valores);
                      });
}

// Checks name, user and password in that order and stops at the first empty one, focusing it and
// returning true.
bool frmNewCanal::faltaCampo()
{
    // A password stored but shown empty (no key here opens it) stays as it is: not missing.
    const bool claveGuardada =
        bEditar && txtClave->text() == m_claveCargada && !m_claveGuardada.toString().isEmpty();
    const std::pair<QLineEdit *, const char *> campos[] = {
        {txtNombre, "Falta el Nombre de la Cuenta: escríbalo antes de guardar."},
        {txtUsuario, "Falta el Usuario de la Cuenta: escríbalo antes de guardar."},
        {claveGuardada ? nullptr : txtClave,
         "Falta la Contraseña de la Cuenta: escríbala antes de guardar."}};
    // caja here is the field from the table, shadowing the helper function of the same name; a
    // null entry means the password is exempt.
    for (const auto &[caja, texto] : campos) {
        if (caja && caja->text().isEmpty()) {
            runtime::MsgBox(QString::fromUtf8(texto), Icon::Exclamation, Buttons::OK, {}, 1, this);
            caja->setFocus();
            return true;
        }
    }
    return false;
}

void frmNewCanal::alComprobar(const QString &resultado, const ValoresCuenta &valores,
                              const QString &sinClave)
{
    using permisos::Accion;
    // The mobile of this check's own reply (a batch answered meanwhile has another account's);
    // without one, an edited account keeps its own.
    const QString movil = valores.movil.isEmpty() && bEditar ? m_movilCuenta : valores.movil;
    // "-1" means the check failed or the password could not be read; the sinClave text decides
    // both the message and whether the icon is critical or a warning, and only a Yes goes on to
    // save.
    if (resultado == QLatin1String("-1")) {
        const QString causa =
            sinClave.isEmpty()
                ? QStringLiteral("Autentificación Denegada, Revise Usuario y Contraseña y que su "
                                 "Cuenta esté Activada.")
                : sinClave;
        const auto answer = runtime::MsgBox(
            causa + QStringLiteral("\r\n¿Desea guardar la cuenta de todas formas?"),
            sinClave.isEmpty() ? Icon::Critical : Icon::Exclamation, Buttons::YesNo, {}, 2, this);
        if (answer != runtime::Answer::Yes)
            return;
    }
    // Port and host are not visible, so these refusals come only from values set through loading
    // or PrepararEdicion.
    if (txtSMSPort->text().isEmpty()) {
        runtime::MsgBox(QStringLiteral("Valor no valido para el parametro PUERTO REMOTO"),
                        Icon::None, Buttons::OK, {}, 1, this);
        return;
    }
    if (txtSMSHost->text().isEmpty()) {
        runtime::MsgBox(QStringLiteral("Valor no valido para el parametro HOST REMOTO"), Icon::None,
                        Buttons::OK, {}, 1, this);
        return;
    }

    // The check and its question let a cycle start meanwhile.
    if (bEditar && permisos::Rechazar(Accion::GuardarCuenta, this, iCanalEditado))
        return;

    // claveSinTocar tells the store that the password box still shows what was loaded, and with
    // the mobile choice the sender is derived from the mobile chosen above rather than from the
    // box.
    Canales::DatosEditor datos;
    datos.nombre = txtNombre->text();
    datos.maxMen = txtMaxMen->text();
    datos.host = txtSMSHost->text();
    datos.usuario = txtUsuario->text();
    datos.clave = txtClave->text();
    datos.claveSinTocar = txtClave->text() == m_claveCargada;
    datos.remopc = msOpcionRemitente();
    datos.remitente = datos.remopc == 1 ? Canales::UltimosNueve(movil) : txtRemitente->text();
    datos.tini = txtinicio->text();
    datos.tfin = txtfinal->text();
    datos.imptextos = importacion->isChecked();
    datos.movil = movil;
    try {
        // Only an insert is given the check's result; an update gets the channel number and the
        // data alone.
        if (bEditar)
            Canales::ActualizarDesdeEditor(iCanalEditado, datos);
        else
            Canales::InsertarDesdeEditor(iCanalEditado, datos, resultado);
    } catch (const Secrets::KeyError &e) {
        // No key here seals the password: the box says why and how to mend it. What was typed
        // stays in the editor.
        runtime::MsgBox(e.text(), Icon::Critical, Buttons::OK, {}, 1, this);
        return;
    } catch (const std::exception &) {
        // A store that fails keeps the editor open with what was typed.
        runtime::MsgBox(CausaDelError(), Icon::Critical, Buttons::OK, {}, 1, this);
        return;
    }
    // The dialog closes as accepted only after a store that throws nothing.
    accept();
}

void frmNewCanal::XPButton1_Click()
{
    // The top-up page is built from the user currently typed, not the one saved for the account.
    msAbrirURL(Canales::UrlRecarga(txtUsuario->text()));
}

// Index 0 and 1 explain the start and end texts, 4 opens the conditions modally; any other index
// does nothing.
void frmNewCanal::Image4_Click(int index)
{
    const QString titulo = QStringLiteral("Información sobre los elementos de la Cuenta");
    if (index == 0) {
        runtime::MsgBox(
            QStringLiteral("Texto inicio de mensaje:\r\n\r\nTexto a añadir al inicio de "
                           "todos los mensajes enviados por esta cuenta.\r\nDéjelo en "
                           "blanco si no quiere ningún texto al inicio."),
            Icon::Information, Buttons::OK, titulo, 1, this);
    } else if (index == 1) {
        runtime::MsgBox(QStringLiteral("Texto final de mensaje:\r\n\r\nTexto a añadir al final de "
                                       "todos los mensajes enviados por esta cuenta.\r\nDéjelo en "
                                       "blanco si no quiere ningún texto al final."),
                        Icon::Information, Buttons::OK, titulo, 1, this);
    } else if (index == 4) {
        condiciones dialog(this);
        dialog.exec();
    }
}

// Only a mouse release on one of the three info icons is handled and consumed by returning true;
// every other event and object goes to the base filter.
bool frmNewCanal::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == Image4[0])
            Image4_Click(0);
        else if (watched == Image4[1])
            Image4_Click(1);
        else if (watched == Image4[2])
            Image4_Click(4);
        else
            return QDialog::eventFilter(watched, event);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// A modal page of word-wrapped rich-text labels stacked in order, with the platform's short number
// inserted into the activation line; Cerrar accepts it.
condiciones::condiciones(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("condiciones"));
    setWindowTitle(QStringLiteral("Condiciones de uso de Remitente"));
    const QString corto = PlatformService::shortNumber();
    auto *layout = new QVBoxLayout(this);
    auto add = [this, layout](const QString &html) {
        auto *label = new QLabel(html, this);
        label->setWordWrap(true);
        label->setTextFormat(Qt::RichText);
        layout->addWidget(label);
        return label;
    };
    add(QStringLiteral("<h3>Uso de Remitente Personalizado</h3>"));
    add(QStringLiteral("* Longitud máxima del remitente 11 caracteres."));
    add(QStringLiteral("<b>Predeterminado de Corvane Dadovezo:</b> Marque esta opción si no desea "
                       "que en los mensajes que envía aparezca su número de móvil. En su defecto, "
                       "aparecerá el identificativo de Corvane Dadovezo"));
    add(QStringLiteral("<b>Mi número de móvil registrado:</b> Marque esta opción si desea que en "
                       "los mensajes que envía aparezca el número de móvil que tiene usted "
                       "registrado en Corvane Dadovezo.<br>Ejemplo: con el móvil registrado "
                       "0034600123456 el remitente será 600123456."));
    add(QStringLiteral(
        "<b>Personalizado:</b> Marque esta opción si desea que su remitente sea otro "
        "distinto y ha obtenido ya confirmación de Corvane Dadovezo. Para utilizar "
        "un remitente pesonalizado alternativo, envíe:"));
    add(QStringLiteral("<pre>REMITENTE   Usuario   Texto_Remitente</pre>"));
    add(QStringLiteral("al ") + corto +
        QStringLiteral(" con el nombre de remitente que desea utilizar. Sustituya Usuario por su "
                       "nombre de usuario, y Texto_Remitente por el texto que quiera."));
    add(QStringLiteral("Coste del mensaje: el de un SMS normal a un número corto."));
    auto *cerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    cerrar->setObjectName(QStringLiteral("Cerrar"));
    connect(cerrar, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(cerrar, 0, Qt::AlignRight);
}
