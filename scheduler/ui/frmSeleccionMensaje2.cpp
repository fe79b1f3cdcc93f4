/*
 * Dialog that edits the text one recipient receives. The owner sets the row's id and the current
 * text; the character count is refreshed on every edit. "&Modificar" trims blanks and refuses an
 * empty text or a character the platform cannot carry. Otherwise it emits changeMensaje with the
 * id and the text, then accepts. "&Cancelar" rejects and emits nothing.
 */
#include "scheduler/ui/frmSeleccionMensaje2.h"

#include "controls/CaracterAjeno.h"
#include "runtime/Dialogs.h"
#include "runtime/Twips.h"
#include "scheduler/ui/TextoLimitado.h"
#include "sending/PlatformService.h"
#include "shell/ui/ImageLists.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Blanks only: line breaks are part of a text.
QString sinBlancos(const QString &text)
{
    qsizetype a = 0;
    qsizetype b = text.size();
    // Two indexes close in from both ends. For "  hola \n " a stops at 2 and b stops at the line
    // break, giving "hola \n". A text of blanks only ends with a equal to b, so the result is
    // empty.
    while (a < b && text.at(a) == QLatin1Char(' '))
        ++a;
    while (b > a && text.at(b - 1) == QLatin1Char(' '))
        --b;
    return text.mid(a, b - a);
}
} // namespace

frmSeleccionMensaje2::frmSeleccionMensaje2(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSeleccionMensaje2"));
    setWindowTitle(QStringLiteral("Modificar mensaje"));
    setWindowIcon(ImageLists::imageList4(17));
    // Closing does not delete the dialog, so its owner decides how long it lives.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto *lblMensaje = new QLabel(QStringLiteral("Mensaje"), this);
    lblMensaje->setObjectName(QStringLiteral("Label1"));
    txtMensaje = new TextoLimitado(PlatformService::kCaracteresSms, this);
    txtMensaje->setObjectName(QStringLiteral("txtMensaje"));
    lblMensaje->setBuddy(txtMensaje);
    lblCaracteres = new QLabel(this);
    lblCaracteres->setObjectName(QStringLiteral("lblCaracteres"));
    cmdAdd = new QPushButton(QStringLiteral("&Modificar"), this);
    cmdAdd->setObjectName(QStringLiteral("cmdAdd"));
    // Neither button is default or auto-default, so Enter in the text goes to the editor and
    // presses no button.
    cmdAdd->setDefault(false);
    cmdAdd->setAutoDefault(false);
    cmdClose = new QPushButton(QStringLiteral("&Cancelar"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setAutoDefault(false);

    auto *cabecera = new QHBoxLayout;
    cabecera->addWidget(lblMensaje);
    cabecera->addStretch();
    cabecera->addWidget(lblCaracteres);
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(cmdAdd);
    botones->addWidget(cmdClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(cabecera);
    layout->addWidget(txtMensaje);
    layout->addLayout(botones);
    // The size is given in twips and turned into pixels for the screen.
    resize(runtime::Twips::toPixels(QSize(6000, 3300)));

    connect(txtMensaje, &QPlainTextEdit::textChanged, this, [this] { contar(); });
    connect(cmdAdd, &QPushButton::clicked, this, [this] { cmdAdd_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
}

void frmSeleccionMensaje2::setMensaje(const QString &mensaje)
{
    txtMensaje->setTexto(mensaje);
    // The count is set at once for the loaded text. The whole text is selected, so typing replaces
    // it.
    contar();
    txtMensaje->selectAll();
}

void frmSeleccionMensaje2::contar()
{
    // The count is in UTF-16 units of the untrimmed text, shown as "(12)" for twelve units.
    lblCaracteres->setText(QLatin1Char('(') + QString::number(txtMensaje->texto().size()) +
                           QLatin1Char(')'));
}

void frmSeleccionMensaje2::cmdAdd_Click()
{
    // Emptiness is judged after trimming, so a text of blanks only is refused.
    const QString texto = sinBlancos(txtMensaje->texto());
    if (texto.isEmpty()) {
        runtime::MsgBox(QStringLiteral("Escriba un mensaje."), runtime::Icon::Exclamation,
                        runtime::Buttons::OK, {}, 1, this);
        return;
    }
    // A true result means the text was refused and said so; the dialog stays open for another try.
    if (RechazarCaracterAjeno(txtMensaje, QStringLiteral("El Mensaje"), this))
        return;
    // A second click before the dialog closes emits nothing more.
    if (m_cambiado)
        return;
    m_cambiado = true;
    // The signal goes out before accept(), so the owner stores the text while the dialog still
    // exists.
    Q_EMIT changeMensaje(m_id, texto);
    accept();
}
