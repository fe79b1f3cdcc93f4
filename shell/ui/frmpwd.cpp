/*
 * Asks for the access password and checks it. ComprobarAcceso clears the last typed text and
 * returns true at once when the stored password is the no-password marker. Otherwise it runs the
 * prompt modally: Aceptar, Return or Enter copy the field into sClaveIntroducida and accept, while
 * Cancelar clears it and rejects. The typed text is then checked against sClaveAcceso, by hash
 * verification when the stored value is a hash and by exact comparison when it is not. A wrong
 * password that was accepted gets an error message; a cancelled prompt gets none.
 */
#include "shell/ui/frmpwd.h"

#include "runtime/Dialogs.h"
#include "shell/Secrets.h"
#include "shell/mdoMain.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmpwd::frmpwd(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmpwd"));
    setWindowTitle(QStringLiteral("Corvane Dadovezo SMS - Acceso Restringido"));
    setModal(true);

    Label2 = new QLabel(QStringLiteral("Introduza Contraseña de Acceso"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setEchoMode(QLineEdit::Password);
    Text1->setText(QStringLiteral("*****"));
    Text1->installEventFilter(this);
    cmdAnadir = new QPushButton(QStringLiteral("&Aceptar"), this);
    cmdAnadir->setObjectName(QStringLiteral("cmdAñadir"));
    // With autoDefault off on both buttons, neither becomes the default button, so Enter in the
    // field goes only through the event filter and always means Aceptar, never Cancelar.
    cmdAnadir->setAutoDefault(false);
    CmdSalir = new QPushButton(QStringLiteral("&Cancelar"), this);
    CmdSalir->setObjectName(QStringLiteral("CmdSalir"));
    CmdSalir->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdAnadir);
    buttons->addWidget(CmdSalir);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label2);
    layout->addWidget(Text1);
    layout->addLayout(buttons);

    connect(cmdAnadir, &QPushButton::clicked, this, &frmpwd::cmdAnadir_Click);
    connect(CmdSalir, &QPushButton::clicked, this, &frmpwd::CmdSalir_Click);
}

bool frmpwd::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Text1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Both the main Return key and the keypad Enter accept the prompt. Returning true consumes
        // the key, so the line edit never receives it.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            cmdAnadir_Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmpwd::closeEvent(QCloseEvent *event)
{
    QDialog::closeEvent(event);
}

void frmpwd::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The five stars only say that a password is asked for: what is typed replaces them.
    Text1->setFocus();
    Text1->selectAll();
}

void frmpwd::cmdAnadir_Click()
{
    sClaveIntroducida = Text1->text();
    accept();
}

void frmpwd::CmdSalir_Click()
{
    // A cancelled prompt leaves no typed text behind for the comparison below.
    sClaveIntroducida.clear();
    reject();
}

bool ComprobarAcceso(QWidget *owner)
{
    sClaveIntroducida.clear();
    if (sClaveAcceso == QLatin1String(kSinClaveAcceso))
        return true;
    bool aceptada = false;
    // Any exception while building or running the prompt counts as a refused access.
    try {
        frmpwd prompt(owner);
        aceptada = prompt.exec() == QDialog::Accepted;
    } catch (...) {
        return false;
    }
    // sClaveIntroducida holds what was typed in an accepted prompt, or is empty when the prompt
    // was cancelled.
    const bool correcta = AccessPassword::isHash(sClaveAcceso)
                              ? AccessPassword::verify(sClaveAcceso, sClaveIntroducida)
                              : sClaveIntroducida == sClaveAcceso;
    // A cancelled prompt is the user's own choice; a refused password is said.
    if (aceptada && !correcta)
        runtime::MsgBox(QStringLiteral("La Contraseña de Acceso no es correcta."),
                        runtime::Icon::Critical, runtime::Buttons::OK, {}, 1, owner);
    return correcta;
}
