#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The characters a message can carry. The platform's requests declare ISO-8859-1 and send every
// text (message, start and end texts, user name, sender, a contact's name and comment) as the
// byte of each of its characters, so a text goes whole only when each character is one of those
// 256: the letters, digits and signs of western Europe ("ñ", "ç", "á", "¿", "¡", "«»", "º"), but
// no "€", no emoji, no other alphabet. Every way a text comes in asks here and refuses what
// cannot go, so that what the platform receives is what the history records.
namespace Caracteres {

struct Ajeno
{
    qsizetype posicion = 0; // where it starts, in UTF-16 units
    qsizetype largo = 1;    // 2 for a character beyond the 16-bit plane
    char32_t codigo = 0;
};

// The first character of the text that cannot go; nothing when every one can.
std::optional<Ajeno> PrimeroAjeno(QStringView texto);

// The character and its code, «€» (U+20AC), so that an invisible one is named as well.
QString Nombre(QStringView texto, const Ajeno &ajeno);

// "<campo> contiene el carácter «€» (U+20AC), que no se puede enviar a la plataforma": `campo`
// names the text with its article ("El Mensaje", "El Usuario").
QString Frase(const QString &campo, QStringView texto, const Ajeno &ajeno);

// The refusal a window shows: the sentence above, what can go, and what to do.
QString Aviso(const QString &campo, QStringView texto, const Ajeno &ajeno);

// The window's refusal of a text, or nothing when it can go.
std::optional<QString> Rechazo(const QString &campo, QStringView texto);

} // namespace Caracteres
