#pragma once

#include <QString>

class QLineEdit;
class QPlainTextEdit;
class QWidget;

// A box whose text holds a character no request to the platform can carry: a box over `padre`
// names it, and the character is left selected where it was typed, for the user to change. True
// when the text is refused.
bool RechazarCaracterAjeno(QLineEdit *caja, const QString &campo, QWidget *padre);
// The same for a text the box stands for: a stored one it shows cut, say. The character is
// selected when the box holds the text whole.
bool RechazarCaracterAjeno(QLineEdit *caja, const QString &texto, const QString &campo,
                           QWidget *padre);
bool RechazarCaracterAjeno(QPlainTextEdit *caja, const QString &campo, QWidget *padre);
