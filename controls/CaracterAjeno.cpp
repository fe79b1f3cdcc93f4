/*
 * Finds the first character in a box's text that Caracteres does not accept, warns about it in a
 * message box over the given parent, then focuses the box and selects that character. Each entry
 * point returns false and changes nothing when the text has no such character.
 */
#include "controls/CaracterAjeno.h"

#include "runtime/Dialogs.h"
#include "sending/Caracteres.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace {

// Returns the character it warned about, so the callers can select it; the box has a single OK
// button.
std::optional<Caracteres::Ajeno> avisar(const QString &texto, const QString &campo, QWidget *padre)
{
    const std::optional<Caracteres::Ajeno> ajeno = Caracteres::PrimeroAjeno(texto);
    if (ajeno)
        runtime::MsgBox(Caracteres::Aviso(campo, texto, *ajeno), runtime::Icon::Exclamation,
                        runtime::Buttons::OK, {}, 1, padre);
    return ajeno;
}

} // namespace

bool RechazarCaracterAjeno(QLineEdit *caja, const QString &campo, QWidget *padre)
{
    return RechazarCaracterAjeno(caja, caja->text(), campo, padre);
}

bool RechazarCaracterAjeno(QLineEdit *caja, const QString &texto, const QString &campo,
                           QWidget *padre)
{
    const std::optional<Caracteres::Ajeno> ajeno = avisar(texto, campo, padre);
    if (!ajeno)
        return false;
    caja->setFocus();
    // The position and length refer to `texto`, so they select the right characters only when the
    // box shows that same text.
    if (caja->text() == texto)
        caja->setSelection(int(ajeno->posicion), int(ajeno->largo));
    return true;
}

bool RechazarCaracterAjeno(QPlainTextEdit *caja, const QString &campo, QWidget *padre)
{
    const std::optional<Caracteres::Ajeno> ajeno = avisar(caja->toPlainText(), campo, padre);
    if (!ajeno)
        return false;
    caja->setFocus();
    QTextCursor cursor = caja->textCursor();
    // Anchor at the character's start and extend to its end, so the whole character is selected,
    // even when it takes more than one unit.
    cursor.setPosition(int(ajeno->posicion));
    cursor.setPosition(int(ajeno->posicion + ajeno->largo), QTextCursor::KeepAnchor);
    caja->setTextCursor(cursor);
    return true;
}
