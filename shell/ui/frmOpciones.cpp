/*
 * A modal options dialog that edits the batch size, contacts-only sending, the access password,
 * the send interval and the background picture. The constructor builds the widgets and fills them
 * through msCargarOpciones(), which reads the "Tr" settings section and the options row from the
 * open database. A stored password is never shown: both boxes hold the kClaveSinCambios marker
 * instead. Saving validates the boxes, writes the database row, then the settings, then restarts
 * the main window's timer and asks for the background to reload. ShowModal() refuses to open when
 * loading found a database without the expected columns.
 */
#include "shell/ui/frmOpciones.h"

#include "shell/ValoresTexto.h"
#include "shell/ui/ImageLists.h"
#include "shell/ui/mdiMain.h"

#include "runtime/Dialogs.h"
#include "runtime/Forms.h"
#include "runtime/Settings.h"
#include "runtime/Twips.h"
#include "shell/Opciones.h"
#include "shell/Secrets.h"
#include "shell/mdoMain.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

namespace {
// The settings section that holds both "Interval" and "pwc".
const QString kTr = QStringLiteral("Tr");

// Returns the widget, so that creating and naming it fit in one expression.
template <class W> W *nombrar(W *w, const char *name)
{
    w->setObjectName(QString::fromUtf8(name));
    return w;
}

QLabel *etiqueta(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

QVariant valorSql(double n)
{
    // Whole numbers go to the database as integers, e.g. 10.0 becomes 10, while 12.5 stays a
    // double.
    if (n == std::floor(n))
        return QVariant(qint64(n));
    return QVariant(n);
}
} // namespace

// Eight characters nobody types: the boxes show them as eight masked characters.
const QString frmOpciones::kClaveSinCambios = QString(8, QChar(0x2007));

frmOpciones::frmOpciones(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmOpciones"));
    setWindowTitle(QStringLiteral("Opciones y Preferencias"));
    setModal(true);
    setWindowIcon(ImageLists::imageList4(21));

    txtmaxlote = nombrar(new QLineEdit(this), "txtmaxlote");
    // Three characters are enough for the upper limit of 500 that saving checks.
    txtmaxlote->setMaxLength(3);
    Chkcontactos =
        nombrar(new QCheckBox(QStringLiteral("Enviar mensajes sólo a Mis Contactos "), this),
                "Chkcontactos");
    txtpwdcontactos = nombrar(new QLineEdit(this), "txtpwdcontactos");
    txtpwdcontactos2 = nombrar(new QLineEdit(this), "txtpwdcontactos2");
    for (QLineEdit *e : {txtpwdcontactos, txtpwdcontactos2}) {
        e->setEchoMode(QLineEdit::Password);
        // The filter selects the marker when a box gains focus.
        e->installEventFilter(this);
    }
    txttimer = nombrar(new QLineEdit(this), "txttimer");
    txttimer->setMaxLength(4);
    txtimgfondo = nombrar(new QLineEdit(this), "txtimgfondo");
    cmdexaminar = nombrar(new QPushButton(QStringLiteral("Examinar"), this), "cmdexaminar");
    cmdAnadir = nombrar(new QPushButton(QStringLiteral("&Guardar Opciones"), this), "cmdAñadir");
    CmdSalir = nombrar(new QPushButton(QStringLiteral("&Cerrar"), this), "CmdSalir");
    // With auto-default off, no button becomes the dialog's default, so Enter in a box presses
    // none.
    for (QPushButton *b : {cmdexaminar, cmdAnadir, CmdSalir})
        b->setAutoDefault(false);

    auto *grid = new QGridLayout;
    // A row advances only after its last widget, which is why some calls pass row and others
    // row++.
    int row = 0;
    grid->addWidget(etiqueta(QStringLiteral("Nº máximo de mensajes enviados por Lote"), this), row,
                    0);
    grid->addWidget(txtmaxlote, row++, 1);
    grid->addWidget(Chkcontactos, row++, 0, 1, 3);
    grid->addWidget(
        etiqueta(
            QStringLiteral("Contraseña de acceso a opciones  de configuración de Corvane Dadovezo"),
            this),
        row, 0);
    grid->addWidget(txtpwdcontactos, row++, 1, 1, 2);
    grid->addWidget(etiqueta(QStringLiteral("Dejela en blanco si no quiere contraseña"), this),
                    row++, 0, 1, 3);
    grid->addWidget(etiqueta(QStringLiteral("Confirmar contraseña"), this), row, 0);
    grid->addWidget(txtpwdcontactos2, row++, 1, 1, 2);
    grid->addWidget(etiqueta(QStringLiteral("Enviar mensajes en bandeja de Salida cada"), this),
                    row, 0);
    grid->addWidget(txttimer, row, 1);
    grid->addWidget(etiqueta(QStringLiteral("Seg."), this), row++, 2);
    grid->addWidget(etiqueta(QStringLiteral("Imagen de Fondo de Aplicación"), this), row++, 0, 1,
                    3);
    auto *imagen = new QHBoxLayout;
    imagen->addWidget(txtimgfondo, 1);
    imagen->addWidget(cmdexaminar);
    grid->addLayout(imagen, row++, 0, 1, 3);
    grid->addWidget(etiqueta(QStringLiteral("Si la deja en blanco se visualizará la página Web de "
                                            "información de Corvane Dadovezo SMS"),
                             this),
                    row++, 0, 1, 3);
    grid->setColumnStretch(0, 1);
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(cmdAnadir);
    botones->addWidget(CmdSalir);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(botones);
    resize(runtime::Twips::toPixels(QSize(7515, 5475)));

    connect(cmdAnadir, &QPushButton::clicked, this, [this] {
        // The dialog closes only after a successful save; after a warning it stays open with what
        // was typed.
        if (msGuardarOpciones())
            close();
    });
    connect(CmdSalir, &QPushButton::clicked, this, &QDialog::close);
    connect(cmdexaminar, &QPushButton::clicked, this, [this] {
        const QString ruta = msExaminarImagen();
        if (!ruta.isEmpty())
            txtimgfondo->setText(ruta);
    });

    // The boxes are filled once, when the dialog is built.
    msCargarOpciones();
}

bool frmOpciones::eventFilter(QObject *watched, QEvent *event)
{
    // Typing into a box that holds the stand-in replaces it whole.
    if (event->type() == QEvent::FocusIn) {
        // Deferred to the event loop, so the selection is made after the focus change has been
        // handled and is not undone by it.
        if (auto *edit = qobject_cast<QLineEdit *>(watched);
            edit && edit->text() == kClaveSinCambios)
            QTimer::singleShot(0, edit, &QLineEdit::selectAll);
    }
    return QDialog::eventFilter(watched, event);
}

void frmOpciones::msCargarOpciones()
{
    try {
        // An interval below 15 seconds falls back to 60, e.g. a stored 10 loads as 60 and a stored
        // 30 stays 30; the result is written back to the settings.
        int intervalo = 60;
        if (const auto n = valorNumerico(runtime::Settings::get(kTr, QStringLiteral("Interval")))) {
            const auto corto = enteroCorto(*n);
            // An interval that doesn't fit a short integer aborts the load through the generic
            // catch, so later boxes stay empty.
            if (!corto)
                throw std::overflow_error("Interval");
            if (*corto >= 15)
                intervalo = *corto;
        }
        runtime::Settings::set(kTr, QStringLiteral("Interval"), QString::number(intervalo));
        txttimer->setText(QString::number(intervalo));

        const QString pwc = runtime::Settings::get(kTr, QStringLiteral("pwc"));
        bool hayClave = false;
        // A hashed value counts as a password. Other non-empty text counts unless it decodes to
        // empty or to kSinClaveAcceso.
        if (AccessPassword::isHash(pwc)) {
            hayClave = true;
        } else if (!pwc.isEmpty()) {
            const QString plain = DesplazarTexto(pwc, false);
            hayClave = !plain.isEmpty() && plain != QLatin1String(kSinClaveAcceso);
        }
        txtpwdcontactos->setText(hayClave ? kClaveSinCambios : QString());
        txtpwdcontactos2->setText(hayClave ? kClaveSinCambios : QString());

        const std::optional<opciones::Valores> valores = opciones::Leer(cnBaseDatos());
        // Without an options row, the timer box is reset to 60, overriding the interval shown
        // above.
        if (!valores) {
            // The access password is kept in the settings, not in the row: a save must not
            // remove it because the row is missing.
            txtmaxlote->setText(QStringLiteral("10"));
            Chkcontactos->setChecked(false);
            txttimer->setText(QStringLiteral("60"));
            txtimgfondo->clear();
        } else {
            txtmaxlote->setText(valores->maxlote);
            txtimgfondo->setText(valores->imgfondo);
            Chkcontactos->setChecked(valores->soloContactos);
        }
    } catch (const db::Error &e) {
        // Only the missing-field error marks the database as unusable; any other database error
        // just stops the load.
        if (e.number() == db::kMissingFieldNumber)
            m_baseDatosNoValida = true;
    } catch (const std::exception &) {
        // Shows what was filled before the failing step.
    }
}

bool frmOpciones::msGuardarOpciones()
{
    auto aviso = [this](const QString &text) {
        runtime::MsgBox(text, runtime::Icon::Exclamation, runtime::Buttons::OK,
                        runtime::applicationTitle(), 1, this);
        return false;
    };
    const QString lote = QStringLiteral("Valor no válido para Nº máximo de mensajes por Lote");
    const QString envio =
        QStringLiteral("Valor no válido para intervalo de envío de mensajes en Bandeja de Salida");
    const auto maxlote = valorNumerico(txtmaxlote->text());
    if (!maxlote)
        return aviso(lote);
    // The limits are inclusive: "0" is refused and "500" accepted. A fraction such as 2.5 passes
    // and is stored as a double.
    if (*maxlote < 1 || *maxlote > 500)
        return aviso(lote + QStringLiteral("\r\nDebe se un número entre 1 y 500."));
    const auto intervalo = valorNumerico(txttimer->text());
    if (!intervalo)
        return aviso(envio);
    // Only a lower limit applies; the box's four-character length caps the upper end.
    if (*intervalo < 15)
        return aviso(envio + QStringLiteral("\r\nEl tiempo mínimo es de 15 Segundos."));
    const QString clave = txtpwdcontactos->text();
    // An empty first box skips the confirmation check, so an empty password is accepted whatever
    // the second box holds.
    if (!clave.isEmpty() && clave != txtpwdcontactos2->text())
        return aviso(QStringLiteral("Contraseña y confirmación de contraseña no son iguales"));
    if (!clave.isEmpty() && clave.length() < 4)
        return aviso(QStringLiteral("La longitud mínima para la contraseña es de 4 caracteres."));

    // Only the untouched eight-character marker keeps the stored password. Any edit replaces it,
    // because focusing the box selects all of it.
    const bool sinCambios = clave == kClaveSinCambios;
    try {
        // The new password takes effect once everything is stored: a failed save leaves the
        // one the prompt asks for as it was.
        const QString guardada =
            sinCambios || clave.isEmpty() ? QString() : AccessPassword::hash(clave);
        opciones::Guardar(cnBaseDatos(), valorSql(*maxlote), Chkcontactos->isChecked(),
                          txtimgfondo->text());
        if (!sinCambios) {
            // An empty new password stores an empty "pwc" and sets the in-memory password to
            // kSinClaveAcceso.
            runtime::Settings::set(kTr, QStringLiteral("pwc"), guardada);
            sClaveAcceso = clave.isEmpty() ? QString::fromLatin1(kSinClaveAcceso) : guardada;
        }
        // The interval is stored exactly as typed.
        runtime::Settings::set(kTr, QStringLiteral("Interval"), txttimer->text());
        if (mdiMain *main = runtime::Forms::find<mdiMain>()) {
            // Seconds become milliseconds with rounding, e.g. 15.5 becomes 15500. Stopping and
            // starting the timer restarts its countdown at the new period.
            main->Timer1->setInterval(int(std::lround(*intervalo * 1000.0)));
            main->Timer1->stop();
            main->Timer1->start();
        }
        runtime::MsgBox(QStringLiteral("Datos de Opciones  guardados correctamente.\r\n\r\n"
                                       "Tiempo de envío de mensajes en bandeja de Salida "
                                       "establecido en ") +
                            txttimer->text() + QStringLiteral(" Seg.\r\n\r\n"),
                        runtime::Icon::Information, runtime::Buttons::OK, {}, 1, this);
    } catch (const std::exception &) {
        runtime::MsgBox(QStringLiteral("Ha ocurrido un error guardando los Datos."),
                        runtime::Icon::Critical, runtime::Buttons::OK, {}, 1, this);
        // The dialog stays open after a failed save.
        return false;
    }
    // Reached only after a successful save.
    runtime::Forms::run(QStringLiteral("frmweb.cargarfondo"));
    return true;
}

QString frmOpciones::msExaminarImagen()
{
    runtime::FileOpenRequest request;
    request.title = QStringLiteral("Seleccione una imagen de fondo:");
    request.filter =
        QStringLiteral("Imágenes (*.jpg;*.bmp)|*.jpg;*.bmp|Todos los Ficheros (*.*)|*.*");
    request.startAt(txtimgfondo->text());
    request.mustExist = true;
    // A cancelled dialog gives an empty string, which the button's handler ignores, leaving the
    // box unchanged.
    return runtime::Dialogs::instance().fileOpen(request, this).value_or(QString());
}

void frmOpciones::ShowModal(QWidget *owner)
{
    frmOpciones *f = runtime::Forms::get<frmOpciones>();
    // When loading found missing columns, the instance is destroyed and the main window's
    // invalid-database action runs in its place.
    if (f->baseDatosNoValida()) {
        delete f;
        runtime::Forms::run(QStringLiteral("mdiMain.msBaseDatosNoValida"));
        return;
    }
    // setParent replaces the window flags, so they are passed again with Qt::Dialog to keep the
    // form a separate window above its owner.
    if (owner && f->parentWidget() != owner)
        f->setParent(owner, f->windowFlags() | Qt::Dialog);
    f->exec();
}

namespace {
const bool registered = runtime::Forms::registerAction(
    QStringLiteral("frmOpciones.ShowModal"), [](const QVariantList &) {
        // The owner is the main window when one exists, otherwise null.
        frmOpciones::ShowModal(runtime::Forms::find<mdiMain>());
        return QVariant();
    });
} // namespace
