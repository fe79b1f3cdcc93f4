/*
 * Edits one contact in a modal dialog. The constructor builds the form, msLoad fills the list of
 * lists with their ticks and the account combo, and cmdAnadir_Click validates the contact and
 * saves it with its list memberships in one agenda::GuardarContacto call, accepting the dialog on
 * success. EditarContacto switches to edit mode by disabling the number box, and modoEdicion reads
 * that state back. Edit mode decides which lists come ticked, whether the number is normalised,
 * and whether the save inserts or updates. CanalContacto is static, so an account set by one
 * caller carries into the next editor.
 */
#include "addressbook/ui/frmNewUser.h"

#include "addressbook/Agenda.h"
#include "controls/CaracterAjeno.h"
#include "runtime/Dialogs.h"
#include "shell/mdoMain.h"
#include "shell/ui/ImageLists.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

using runtime::Icon;

namespace {

// Every validation and save failure in the editor is reported through this one modal error box,
// which has a single OK button.
void critico(const QString &texto, QWidget *owner)
{
    runtime::MsgBox(texto, Icon::Critical, runtime::Buttons::OK, {}, 1, owner);
}

// The limits hold for typing; a longer stored value is shown whole, and typing then goes no
// further than its length.
void mostrarEntero(QLineEdit *box, const QString &texto)
{
    // For example, a stored alias of 35 characters in the 30-character alias box raises that box's
    // limit to 35, so the alias is not cut; a shorter value leaves the limit alone.
    if (texto.size() > box->maxLength())
        box->setMaxLength(int(texto.size()));
    box->setText(texto);
    box->setCursorPosition(0); // a value wider than its box shows from its start
}

// For example, list 7 named Ventas gives "007 - Ventas". The width is only a minimum, so list 1234
// shows as "1234 - Ventas".
QString textoLista(qint64 grupo, const QString &nombre)
{
    return QStringLiteral("%1").arg(grupo, 3, 10, QLatin1Char('0')) + QStringLiteral(" - ") +
           nombre;
}

} // namespace

frmNewUser::frmNewUser(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmNewUser"));
    setWindowTitle(QStringLiteral("Nuevo Contacto"));
    setWindowIcon(ImageLists::imageList1(9));

    txtAbonado = new QLineEdit(this);
    txtAbonado->setObjectName(QStringLiteral("txtAbonado"));
    txtAbonado->setMaxLength(15);
    txtAlias = new QLineEdit(this);
    txtAlias->setObjectName(QStringLiteral("txtAlias"));
    txtAlias->setMaxLength(30);
    txtComentario = new QLineEdit(this);
    txtComentario->setObjectName(QStringLiteral("txtComentario"));
    txtComentario->setMaxLength(50);
    cmbCanales = new QComboBox(this);
    cmbCanales->setObjectName(QStringLiteral("cmbCanales"));
    lstGrupos = new QListWidget(this);
    lstGrupos->setObjectName(QStringLiteral("lstGrupos"));
    cmdAnadir = new QPushButton(QStringLiteral("&Añadir Contacto"), this);
    cmdAnadir->setObjectName(QStringLiteral("cmdAñadir"));
    CmdSalir = new QPushButton(QStringLiteral("&Cerrar"), this);
    CmdSalir->setObjectName(QStringLiteral("CmdSalir"));
    // With auto-default off, a button that has had focus does not become the default button that
    // Enter presses.
    for (QPushButton *b : {cmdAnadir, CmdSalir})
        b->setAutoDefault(false);
    // Only these three boxes get the yellow focus colour; the account combo and the list of lists
    // are not watched.
    for (QLineEdit *box : {txtAbonado, txtAlias, txtComentario})
        box->installEventFilter(this);

    auto *datos = new QFormLayout;
    datos->addRow(QStringLiteral("Número de Móvil"), txtAbonado);
    datos->addRow(QStringLiteral("Nombre de Contacto"), txtAlias);
    datos->addRow(QStringLiteral("Comentario del contacto"), txtComentario);
    datos->addRow(QStringLiteral("Cuenta"), cmbCanales);
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(cmdAnadir);
    botones->addWidget(CmdSalir);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(datos);
    layout->addWidget(new QLabel(QStringLiteral("Asignación a Listas"), this));
    layout->addWidget(lstGrupos, 1);
    layout->addLayout(botones);
    // On a small or high-density screen the list of lists gives way, not the buttons.
    resize(QSize(440, 420).boundedTo(screen()->availableGeometry().size()));

    // Closing goes through reject, so a caller can tell a save, which accepts, from a plain close.
    connect(cmdAnadir, &QPushButton::clicked, this, [this] { cmdAnadir_Click(); });
    connect(CmdSalir, &QPushButton::clicked, this, [this] { reject(); });
}

bool frmNewUser::eventFilter(QObject *watched, QEvent *event)
{
    // The box being typed in stands out in yellow.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        if (auto *box = qobject_cast<QLineEdit *>(watched)) {
            QPalette p = box->palette();
            p.setColor(QPalette::Base,
                       event->type() == QEvent::FocusIn ? QColor(255, 255, 0) : QColor(Qt::white));
            box->setPalette(p);
        }
    }
    // The colour change does not consume the event, so the boxes still receive their own focus
    // events.
    return QDialog::eventFilter(watched, event);
}

void frmNewUser::EditarContacto(const QString &codigo, qint16 canal, const QString &alias,
                                const QString &comentario)
{
    mostrarEntero(txtAbonado, codigo);
    // Disabling the number box is what marks edit mode. msLoad reads that mode to tick the
    // contact's lists and uses CanalContacto to preselect the account, so call this before msLoad.
    txtAbonado->setEnabled(false);
    CanalContacto = canal;
    mostrarEntero(txtAlias, alias);
    mostrarEntero(txtComentario, comentario);
    // Each value has already gone through mostrarEntero, so mostrado is exactly what the box holds
    // after any change to its limit.
    m_codigo = {codigo, txtAbonado->text()};
    m_alias = {alias, txtAlias->text()};
    m_comentario = {comentario, txtComentario->text()};
    cmdAnadir->setText(QStringLiteral("&Modificar Usuario"));
    setWindowTitle(QStringLiteral("Modificar Usuario"));
}

QString frmNewUser::ValorGuardado::escrito(const QLineEdit *box) const
{
    // A one-line box need not hold a stored text exactly: left as shown, the stored text goes
    // back unchanged.
    return box->text() == mostrado ? valor : box->text();
}

bool frmNewUser::modoEdicion() const
{
    // isEnabledTo looks only at the box and its ancestors below the dialog, so a dialog that is
    // disabled as a whole does not read as edit mode.
    return !txtAbonado->isEnabledTo(const_cast<frmNewUser *>(this));
}

bool frmNewUser::msLoad()
{
    msCargarGrupos();
    // The lists are filled first, but only the accounts decide the result, so a caller can decline
    // to show an editor that has no account to offer.
    return msCargarCuentas();
}

void frmNewUser::msCargarGrupos()
{
    // Filled afresh every time, so that a prepared editor never lists a list twice.
    lstGrupos->clear();
    try {
        // A new contact belongs to no list, so every row starts unticked.
        const QList<qint64> miembro =
            modoEdicion() ? agenda::ListasDeContacto(cnBaseDatos(), txtAbonado->text())
                          : QList<qint64>();
        agenda::RecorrerListas(cnBaseDatos(), [&](qint64 grupo, const QString &nombre) {
            auto *item = new QListWidgetItem(textoLista(grupo, nombre), lstGrupos);
            // The save reads back this list number from each ticked row, not the shown text.
            item->setData(Qt::UserRole, grupo);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(miembro.contains(grupo) ? Qt::Checked : Qt::Unchecked);
        });
    } catch (const db::Error &) {
        // The lists read so far stay; the save writes only what is shown.
    }
}

bool frmNewUser::msCargarCuentas()
{
    cmbCanales->clear();
    m_canales.clear();
    try {
        agenda::RecorrerCuentas(cnBaseDatos(), [&](qint64 canal, const QString &nombre) {
            m_canales << canal;
            cmbCanales->addItem(nombre);
            // An empty QComboBox selects the first item it is given, and setting -1 undoes that.
            // For example, with accounts 1, 2 and 3 and CanalContacto 2, the combo stays blank
            // until account 2 arrives and is selected. If no account matches, the combo stays
            // blank and msValidarDatos asks for an account.
            if (canal == CanalContacto)
                cmbCanales->setCurrentIndex(cmbCanales->count() - 1);
            else if (cmbCanales->count() == 1)
                cmbCanales->setCurrentIndex(-1);
        });
    } catch (const db::Error &) {
    }
    return !m_canales.isEmpty();
}

bool frmNewUser::msValidarDatos()
{
    if (txtAbonado->text().isEmpty()) {
        critico(QStringLiteral("El Número de Móvil debe de contener datos"), this);
        return false;
    }
    if (txtAlias->text().isEmpty()) {
        critico(QStringLiteral("El Nombre del Contacto debe de contener datos"), this);
        return false;
    }
    if (cmbCanales->currentText().isEmpty()) {
        critico(QStringLiteral("Debe seleccionar una Cuenta para este Contacto"), this);
        return false;
    }
    return true;
}

bool frmNewUser::msGuardarContacto()
{
    if (!msValidarDatos())
        return false;
    const bool editando = modoEdicion();
    // The stored-value rule applies only when editing; a new contact takes the boxes exactly as
    // typed.
    QString codigo = editando ? m_codigo.escrito(txtAbonado) : txtAbonado->text();
    const QString alias = editando ? m_alias.escrito(txtAlias) : txtAlias->text();
    const QString comentario =
        editando ? m_comentario.escrito(txtComentario) : txtComentario->text();
    // The recipients picker joins the chosen names with ';' into one text, so a name holding ';'
    // would read as two names there.
    if (alias.contains(QLatin1Char(';'))) {
        critico(QStringLiteral("Atención, el formato del Nombre de Contacto, contiene el caracter "
                               "[;] y no esta permitido"),
                this);
        return false;
    }
    // A list published to the platform carries both.
    if (RechazarCaracterAjeno(txtAlias, alias, QStringLiteral("El Nombre de Contacto"), this) ||
        RechazarCaracterAjeno(txtComentario, comentario, QStringLiteral("El Comentario"), this))
        return false;
    // m_canales runs parallel to the combo's items, so the current index gives the account number.
    const qint64 canal = m_canales.value(cmbCanales->currentIndex());
    // The number is checked as entered, before any normalising, so an edited number is checked too
    // even though it is kept as stored.
    const agenda::FalloNumero fallo = agenda::ComprobarNumero(codigo);
    if (fallo != agenda::FalloNumero::Ninguno) {
        critico(agenda::MensajeNumero(fallo), this);
        return false;
    }
    // An edited contact keeps the number it is stored under: it is the row's key.
    if (!editando)
        codigo = agenda::NumeroContacto(codigo);

    // Only ticked rows go into the set. After a read error in msCargarGrupos, the rows shown may
    // be fewer than the lists in the book.
    QList<qint64> listas;
    for (int i = 0; i < lstGrupos->count(); ++i) {
        if (lstGrupos->item(i)->checkState() == Qt::Checked)
            listas << lstGrupos->item(i)->data(Qt::UserRole).toLongLong();
    }
    const agenda::Contacto contacto{codigo, alias, comentario, canal};
    // Passing !editando makes this an insert for a new contact and an update of the stored row
    // when editing.
    const agenda::Guardado g = agenda::GuardarContacto(cnBaseDatos(), contacto, !editando, listas);
    if (g.fallo == agenda::FalloGuardar::Ninguno)
        return true;
    if (g.fallo == agenda::FalloGuardar::SinFila) {
        critico(QStringLiteral("Error Modificando datos, el Contacto no existe. No se ha guardado "
                               "ningún cambio"),
                this);
        return false;
    }
    // A constraint error on the contact itself is reported as a duplicate contact; every other
    // failure shows the database's own description.
    if (g.fallo == agenda::FalloGuardar::Contacto && g.numero == db::kConstraintNumber)
        critico(QStringLiteral("Error Añadiendo datos, el Contacto ya existe"), this);
    else
        critico(QStringLiteral("Error inesperado:") + QStringLiteral("\r\n") + g.descripcion, this);
    return false;
}

void frmNewUser::cmdAnadir_Click()
{
    // On failure the dialog stays open with the typed values kept, so the user can correct them.
    if (msGuardarContacto())
        accept();
}
