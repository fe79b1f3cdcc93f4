/*
 * Extends the recipient picker with a message box, a live character count and an add-name option,
 * placed between the lists and the button row. On acceptance, cmdAdd_Click checks the text and
 * raises CambiaMensaje with it. It then either keeps the chosen lines unresolved, when the opener
 * asked for them, or resolves them into sDestinos, and finally closes the window.
 */
#include "addressbook/ui/frmSeleccionMensaje.h"

#include "controls/CaracterAjeno.h"
#include "runtime/Dialogs.h"
#include "sending/PlatformService.h"
#include "shell/mdoMain.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

frmSeleccionMensaje::frmSeleccionMensaje(QWidget *parent) : frmSeleccion(parent)
{
    // Each picker starts its sort directions anew.
    m_ordenes = &m_ordenesPropias;
    setObjectName(QStringLiteral("frmSeleccionMensaje"));
    setWindowTitle(QStringLiteral("Selección de Destinatarios y Mensaje"));
    lstlistas->headerItem()->setText(2, QStringLiteral("Nº Contacos"));
    cmdAdd->setText(QStringLiteral("&Añadir"));

    // Typing stops at the longest message; nothing typed before is dropped for it.
    txtMensaje = new TextoLimitado(PlatformService::kCaracteresSms, this);
    txtMensaje->setObjectName(QStringLiteral("txtMensaje"));
    txtMensaje->setFixedHeight(80);
    lblCaracteres = new QLabel(this);
    lblCaracteres->setObjectName(QStringLiteral("lblCaracteres"));
    Check1 =
        new QCheckBox(QStringLiteral("Agregar Nombre de Contacto al inicio del Mensaje"), this);
    Check1->setObjectName(QStringLiteral("Check1"));

    auto *mensaje = new QGridLayout;
    mensaje->addWidget(new QLabel(QStringLiteral("Mensaje"), this), 0, 0);
    mensaje->addWidget(lblCaracteres, 0, 1, Qt::AlignRight);
    mensaje->addWidget(txtMensaje, 1, 0, 1, 2);
    mensaje->addWidget(Check1, 2, 0, 1, 2);
    // The button row is taken out of the base grid and added back at row 5, so the message block
    // sits at row 4 above it; removeItem leaves the layout itself alive for the re-add.
    m_grid->removeItem(m_botones);
    m_grid->addLayout(mensaje, 4, 0, 1, 3);
    m_grid->addLayout(m_botones, 5, 0, 1, 3);
    setFixedSize(760, 660);

    connect(txtMensaje, &QPlainTextEdit::textChanged, this, [this] { txtMensaje_Change(); });
}

void frmSeleccionMensaje::txtMensaje_Change()
{
    // The count is the plain text's length in UTF-16 units, so "hola" shows "(4)".
    lblCaracteres->setText(QLatin1Char('(') + QString::number(txtMensaje->toPlainText().size()) +
                           QLatin1Char(')'));
}

void frmSeleccionMensaje::cmdAdd_Click()
{
    // A close is already waiting for the book's read to end, so a second press does nothing.
    if (cerrando())
        return;
    QString mensaje = txtMensaje->toPlainText();
    // Only blanks make a message empty; line breaks alone are a text.
    if (QString(mensaje).remove(QLatin1Char(' ')).isEmpty()) {
        runtime::MsgBox(QStringLiteral("Seleccione un texto para el mensaje"),
                        runtime::Icon::Information, runtime::Buttons::OK, {}, 1, this);
        return;
    }
    // When this returns true, the message is not sent and the window stays open.
    if (RechazarCaracterAjeno(txtMensaje, QStringLiteral("El Mensaje"), this))
        return;
    bool agregarNombre = Check1->isChecked();
    Q_EMIT CambiaMensaje(mensaje, agregarNombre);
    // With m_entregarLineas set, sDestinos keeps whatever it held and elegidos() is not refreshed;
    // the opener reads lineas() instead.
    if (m_entregarLineas)
        m_lineas = lineasElegidas();
    else
        sDestinos = SeleccionarDestinatarios();
    accept();
}
