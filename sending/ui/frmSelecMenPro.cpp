/*
 * Modal picker of predefined texts. The constructor reads the texts into a list. Choosing one, by
 * button, double click or Enter, copies it into the send window's message and runs that window's
 * change action, then accepts the dialog. An event filter on the list moves Enter and Escape from
 * the key press to the key release. mostrar runs the dialog modally over the caller's window and
 * unloads it once exec returns.
 */
#include "sending/ui/frmSelecMenPro.h"

#include "runtime/Forms.h"
#include "sending/Predefinidos.h"
#include "sending/ui/frmEnvio.h"
#include "shell/mdoMain.h"
#include "shell/ui/ImageLists.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmSelecMenPro::frmSelecMenPro(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSelecMenPro"));
    setWindowTitle(QStringLiteral("Selección de Dadovezo Predefinidos"));
    setWindowIcon(ImageLists::imageList4(18));

    lstMensajes = new QListWidget(this);
    lstMensajes->setObjectName(QStringLiteral("lstMensajes"));
    QFont fuente(QStringLiteral("MS Sans Serif"));
    fuente.setPointSizeF(8.25);
    fuente.setBold(true);
    lstMensajes->setFont(fuente);
    lstMensajes->setStyleSheet(
        QStringLiteral("QListWidget { color: rgb(0, 0, 128); background: white; }"));
    // The dialog filters the list's events, so it sees the list's keys before the list itself
    // handles them.
    lstMensajes->installEventFilter(this);
    cmdAdd = new QPushButton(QStringLiteral("&Aceptar"), this);
    cmdAdd->setObjectName(QStringLiteral("cmdAdd"));
    // Neither button is auto-default, so Enter does not press one; the event filter handles Enter
    // itself.
    cmdAdd->setAutoDefault(false);
    cmdClose = new QPushButton(QStringLiteral("&Cancelar"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setAutoDefault(false);

    auto *botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(cmdAdd);
    botones->addWidget(cmdClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lstMensajes);
    layout->addLayout(botones);
    resize(520, 320);

    connect(cmdAdd, &QPushButton::clicked, this, [this] { cmdAdd_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { reject(); });
    connect(lstMensajes, &QListWidget::itemDoubleClicked, this, [this] { cmdAdd_Click(); });

    // The texts in the table's own order, read afresh at every opening.
    try {
        lstMensajes->addItems(predefinidos::Textos(cnBaseDatos()));
    } catch (const db::Error &) {
        // An unreadable table leaves the picker empty.
    }
}

void frmSelecMenPro::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    lstMensajes->setFocus();
}

void frmSelecMenPro::cmdAdd_Click()
{
    // The entry the user chose, not the current one: giving the list the focus makes its first
    // row current, and accepting then must not copy it over the typed message.
    const QList<QListWidgetItem *> elegidas = lstMensajes->selectedItems();
    // With no selection the text is empty: nothing is copied, but the dialog still closes as
    // accepted.
    const QString texto = elegidas.isEmpty() ? QString() : elegidas.first()->text();
    if (!texto.isEmpty()) {
        // Without an open send window nothing is copied.
        if (frmEnvio *envio = runtime::Forms::find<frmEnvio>()) {
            envio->txtMensaje->setPlainText(texto);
            // The send window's registered change action is run by name after the text is set.
            runtime::Forms::run(QStringLiteral("frmEnvio.txtMensaje_cambiar"));
        }
    }
    accept();
}

bool frmSelecMenPro::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lstMensajes) {
        if (event->type() == QEvent::KeyPress) {
            // Enter and Escape act when released, as the list's own keys; the dialog's
            // default handling would act on the press.
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)
                return true;
        } else if (event->type() == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                cmdAdd_Click();
                return true;
            }
            if (key == Qt::Key_Escape) {
                reject();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmSelecMenPro::mostrar(QWidget *owner)
{
    frmSelecMenPro *picker = runtime::Forms::get<frmSelecMenPro>();
    // An instance with no parent yet gets the owner's top-level window as its parent. Adding the
    // Dialog flag keeps it a separate window over that parent rather than a child widget inside
    // it.
    if (owner && !picker->parentWidget())
        picker->setParent(owner->window(), picker->windowFlags() | Qt::Dialog);
    picker->exec();
    // exec returns only once the dialog is closed, so the unload always comes after the choice.
    runtime::Forms::unload<frmSelecMenPro>();
}
