/*
 * Publishes one local list as a web list. The constructor builds the form and loads the accounts
 * into the combo, each item carrying "c" plus its channel number as data; the combo's change
 * handler and cmdPublicar_Click both strip that "c" back off to get the number. cmdPublicar_Click
 * checks the start condition, the name and the chosen account, then reads the account.
 * msPublicarLista starts the job, disables the window and shows the outcome when the job finishes.
 * An event filter limits the name field to letters and digits, and activating the window puts
 * focus on it.
 */
#include "addressbook/ui/frmSubirListaWeb.h"

#include "addressbook/Publicacion.h"
#include "runtime/Dialogs.h"
#include "runtime/Forms.h"
#include "shell/Rutinas.h"
#include "shell/mdoMain.h"
#include "shell/ui/ImageLists.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using runtime::Buttons;
using runtime::Icon;

namespace {

const QString kCRLF = QStringLiteral("\r\n");
const QString kTituloPublicacion = QStringLiteral("Publicación de lista");

// Editing and navigation keys pass. A key with no text, such as an arrow or Home, passes too, but
// text of more than one character is refused. A single character passes only as an ASCII letter or
// digit, so "ñ", "-" or a space are refused.
bool teclaDeNombre(const QKeyEvent *key)
{
    switch (key->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        break;
    }
    const QString t = key->text();
    if (t.size() != 1)
        return t.isEmpty();
    const QChar c = t.at(0);
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

// A failure adds its reason on a line of its own only when one was given. The owner is null when
// the window has been closed while the job ran.
void mostrarResultado(const publicacion::Resultado &r, const QString &fallo, QWidget *owner)
{
    if (r.aceptada)
        runtime::MsgBox(QStringLiteral("Publicación de Lista realizada correctamente") + kCRLF +
                            kCRLF + QStringLiteral("Contactos Nuevos: ") + r.cadd + kCRLF +
                            QStringLiteral("Contactos Actualizados: ") + r.cup + kCRLF +
                            QStringLiteral("Errores : ") + r.cerr + kCRLF + kCRLF +
                            QStringLiteral("Puede comprobar sus listas en el menú /Contactos y "
                                           "Listas/Listas Web."),
                        Icon::Information, Buttons::OK, kTituloPublicacion, 1, owner);
    else
        runtime::MsgBox(QStringLiteral("FALLO en la Publicación de Lista") +
                            (fallo.isEmpty() ? QString() : kCRLF + fallo),
                        Icon::Critical, Buttons::OK, kTituloPublicacion, 1, owner);
}

} // namespace

frmSubirListaWeb::frmSubirListaWeb(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSubirListaWeb"));
    setWindowTitle(QStringLiteral("Publicar Lista Web"));
    setWindowIcon(ImageLists::imageList4(14));

    Frame1 = new QGroupBox(QStringLiteral("Datos de Lista"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Nombre = new QLineEdit(Frame1);
    Nombre->setObjectName(QStringLiteral("Nombre"));
    Nombre->setReadOnly(true);
    contactos = new QLineEdit(Frame1);
    contactos->setObjectName(QStringLiteral("contactos"));
    contactos->setReadOnly(true);
    ltag = new QLineEdit(Frame1);
    ltag->setObjectName(QStringLiteral("ltag"));
    // Keystrokes on ltag reach eventFilter below through this.
    ltag->installEventFilter(this);
    ImageCombo1 = new QComboBox(Frame1);
    ImageCombo1->setObjectName(QStringLiteral("ImageCombo1"));
    // This text shows while no item is current: no accounts, or none principal or matching iCanal.
    ImageCombo1->setPlaceholderText(QStringLiteral("No hay Cuentas"));
    nborrar =
        new QCheckBox(QStringLiteral("Borrar números de lista Web antes de publicar **"), Frame1);
    nborrar->setObjectName(QStringLiteral("nborrar"));
    Label2 = new QLabel(QStringLiteral("* Introduza un nombre para su lista Web. Si ya existe "
                                       "alguna lista con esta palabra clave en sus Listas Web "
                                       "esta se actualizará, sino se creará una nueva."),
                        Frame1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label7 = new QLabel(QStringLiteral("** Marque esta opción si desea borrar el contenido actual "
                                       "de la Lista Web. Si esta opción está desmarcada la lista "
                                       "Web se actualizará."),
                        Frame1);
    Label7->setObjectName(QStringLiteral("Label7"));
    for (QLabel *l : {Label2, Label7})
        l->setWordWrap(true);
    cmdPublicar = new QPushButton(QStringLiteral("Publicar Lista Web"), this);
    cmdPublicar->setObjectName(QStringLiteral("cmdPublicar"));
    XPButton1 = new QPushButton(QStringLiteral("Cerrar"), this);
    XPButton1->setObjectName(QStringLiteral("XPButton1"));
    // Neither button is an auto-default, so Return in the name field presses neither of them.
    for (QPushButton *b : {cmdPublicar, XPButton1})
        b->setAutoDefault(false);

    auto *datos = new QFormLayout;
    datos->addRow(QStringLiteral("Nombre de Lista Local"), Nombre);
    datos->addRow(QStringLiteral("Numero de Contactos"), contactos);
    datos->addRow(QStringLiteral("Nombre de Lista Web *"), ltag);
    datos->addRow(QStringLiteral("Cuenta"), ImageCombo1);
    datos->addRow(nborrar);
    auto *marco = new QVBoxLayout(Frame1);
    marco->addLayout(datos);
    marco->addWidget(Label2);
    marco->addWidget(Label7);
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(cmdPublicar);
    botones->addWidget(XPButton1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Frame1);
    layout->addLayout(botones);
    resize(480, 380);

    connect(cmdPublicar, &QPushButton::clicked, this, [this] { cmdPublicar_Click(); });
    connect(XPButton1, &QPushButton::clicked, this, [this] { reject(); });
    // Index -1 comes from an empty combo and is ignored. Item data "c12" gives "12", so iCanal
    // becomes 12. msCargarCanales blocks signals, so only user choices reach this.
    connect(ImageCombo1, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            iCanal = qint16(ImageCombo1->itemData(index).toString().mid(1).toInt());
    });

    // Load.
    iCanal = -1;
    // iCanal at -1 lets the first principal account become the choice.
    msCargarCanales();
}

bool frmSubirListaWeb::msCargarCanales()
{
    try {
        const QList<publicacion::CuentaOfrecida> cuentas = publicacion::Cuentas(cnBaseDatos());
        if (cuentas.isEmpty()) {
            runtime::Forms::run(QStringLiteral("mdiMain.msPrimeraVez"));
            return false;
        }
        // With signals blocked, clear() and setCurrentIndex() cannot reach the handler that writes
        // iCanal; the loop sets it itself.
        const QSignalBlocker bloqueo(ImageCombo1);
        ImageCombo1->clear();
        int elegido = -1;
        for (const publicacion::CuentaOfrecida &cuenta : cuentas) {
            const qint64 canal = cuenta.canal;
            ImageCombo1->addItem(ImageLists::imageList4(19),
                                 cuenta.nombre + QStringLiteral(" (") + cuenta.saldo +
                                     QStringLiteral(" SMS)"),
                                 QStringLiteral("c") + QString::number(canal));
            // While iCanal is -1, the first principal account is chosen and fixes iCanal; after
            // that, only an account whose channel equals iCanal is chosen. With iCanal preset to 7
            // and a principal account on channel 3, the channel 7 item is chosen. When nothing
            // matches, elegido stays -1.
            if (cuenta.principal && iCanal == -1) {
                elegido = ImageCombo1->count() - 1;
                iCanal = qint16(canal);
            } else if (canal == iCanal) {
                elegido = ImageCombo1->count() - 1;
            }
        }
        // An elegido of -1 leaves no current item, so the placeholder shows and cmdPublicar_Click
        // refuses to publish.
        ImageCombo1->setCurrentIndex(elegido);
        return true;
    } catch (const db::Error &e) {
        runtime::MsgBox(QStringLiteral("Encontrado Error: ") + e.description(), Icon::Exclamation,
                        Buttons::OK, {}, 1, this);
        return false;
    }
}

// When no list is found, both fields stay as they were. A missing-field error only sets the flag,
// with no box; any other database error is shown and leaves the flag false.
void frmSubirListaWeb::msCargarDatos()
{
    try {
        if (const std::optional<publicacion::Lista> lista =
                publicacion::LeerLista(cnBaseDatos(), iGrupo)) {
            Nombre->setText(lista->nombre);
            contactos->setText(lista->contactos);
        }
    } catch (const db::Error &e) {
        if (e.kind() == db::ErrorKind::MissingField) {
            m_baseDatosNoValida = true;
            return;
        }
        runtime::MsgBox(QStringLiteral("Encontrado Error: ") + e.description(), Icon::Exclamation,
                        Buttons::OK, {}, 1, this);
    }
}

void frmSubirListaWeb::cmdPublicar_Click()
{
    // When this returns true, nothing is checked or published.
    if (RechazarInicio(this))
        return;
    if (ltag->text().isEmpty()) {
        runtime::MsgBox(QStringLiteral("Escriba un nombre para publicar su Lista Web"),
                        Icon::Exclamation, Buttons::OK, QStringLiteral("Publicación Lista Web"), 1,
                        this);
        return;
    }
    // Publishing with no account would post an empty user and password to nowhere.
    if (ImageCombo1->currentIndex() < 0) {
        runtime::MsgBox(QStringLiteral("Seleccione la Cuenta con la que publicar su Lista Web"),
                        Icon::Exclamation, Buttons::OK, QStringLiteral("Publicación Lista Web"), 1,
                        this);
        return;
    }
    // The channel comes from the current item's data, not from iCanal.
    const qint16 canal = qint16(ImageCombo1->currentData().toString().mid(1).toInt());
    publicacion::Cuenta cuenta;
    try {
        // A failure to read the account ends the click with the same failure title the result box
        // uses.
        cuenta = publicacion::LeerCuenta(cnBaseDatos(), canal);
    } catch (const db::Error &e) {
        runtime::MsgBox(QStringLiteral("FALLO en la Publicación de Lista") + kCRLF +
                            e.description(),
                        Icon::Critical, Buttons::OK, kTituloPublicacion, 1, this);
        return;
    }
    msPublicarLista(cuenta, nborrar->isChecked());
}

void frmSubirListaWeb::msPublicarLista(const publicacion::Cuenta &cuenta, bool borrar)
{
    PublicacionLista *trabajo =
        publicacion::Publicar(cnBaseDatos(), cuenta, iGrupo, ltag->text(), borrar, this);
    // A null job means no publication started, so the window stays enabled and no result will
    // come.
    if (!trabajo)
        return;
    // The busy cursor and the disabled window hold until the job's finished handler undoes both.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    setEnabled(false);
    // The result comes once the publication is over, whether or not this window still stands:
    // its box holds nothing.
    QPointer<frmSubirListaWeb> self(this);
    // The job, not this window, is the connection's context, so the handler still runs if the
    // window is gone; self is then null, so only the cursor is restored and the box is shown.
    connect(trabajo, &PublicacionLista::finished, trabajo, [self, trabajo] {
        QApplication::restoreOverrideCursor();
        if (self)
            self->setEnabled(true);
        mostrarResultado(trabajo->resultado(), trabajo->fallo(), self.data());
    });
}

bool frmSubirListaWeb::eventFilter(QObject *watched, QEvent *event)
{
    // The web list's name takes ASCII letters and digits from the keyboard.
    if (watched == ltag && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Control and Alt combinations pass so that shortcuts such as copy and paste keep working;
        // returning true swallows the key.
        if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && !teclaDeNombre(key))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmSubirListaWeb::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // The name field takes focus each time the window becomes active, after the base class has
    // handled the change.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        ltag->setFocus();
}
