/*
 * Plain-text box that cuts from each edit the part that would take the text past m_maximo, while a
 * longer text already in it may stay as long as it does not grow.
 */
#include "scheduler/ui/TextoLimitado.h"

#include <QTextCursor>

TextoLimitado::TextoLimitado(int maximo, QWidget *parent) : QPlainTextEdit(parent), m_maximo(maximo)
{
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, &TextoLimitado::limitar);
}

void TextoLimitado::setTexto(const QString &texto)
{
    m_limitando = true;
    setPlainText(texto);
    m_anterior = texto;
    m_limitando = false;
}

void TextoLimitado::limitar()
{
    if (m_limitando)
        return;
    const QString ahora = toPlainText();
    if (ahora.size() <= m_maximo || ahora.size() <= m_anterior.size()) {
        m_anterior = ahora;
        return;
    }
    // Keep what fits of the typed or pasted text, where it was typed.
    const int cursor = textCursor().position();
    // Only the growth beyond the larger of the maximum and the previous length is cut, just before
    // the cursor. Maximum 10, previous 8, five characters pasted ending at position 8 give 13, so
    // 3 go from positions 5 to 7 and the cursor lands at 5.
    const qsizetype sobra = ahora.size() - qMax<qsizetype>(m_maximo, m_anterior.size());
    QString recortado = ahora;
    const int desde = qMax(0, int(cursor - sobra));
    recortado.remove(desde, cursor - desde);
    m_limitando = true;
    setPlainText(recortado);
    QTextCursor c = textCursor();
    c.setPosition(qMin(desde, int(recortado.size())));
    setTextCursor(c);
    m_limitando = false;
    m_anterior = recortado;
}
