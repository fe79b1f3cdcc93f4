/*
 * Finds the first character a text cannot send, pairing surrogates into one code point. The
 * functions after it build on one another: Nombre names the character, Frase wraps it in a
 * sentence, and Aviso adds the advice. Rechazo gives the whole notice, or nothing when every
 * character passes.
 */
#include "sending/Caracteres.h"

namespace Caracteres {

std::optional<Ajeno> PrimeroAjeno(QStringView texto)
{
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const QChar c = texto[i];
        // Any unit up to U+00FF passes, since each such character fits one byte.
        if (c.unicode() <= 0xFF)
            continue;
        // A surrogate without its partner is reported alone, with length 1 and its own unit as the
        // code.
        if (c.isHighSurrogate() && i + 1 < texto.size() && texto[i + 1].isLowSurrogate())
            return Ajeno{i, 2, QChar::surrogateToUcs4(c, texto[i + 1])};
        return Ajeno{i, 1, c.unicode()};
    }
    return std::nullopt;
}

QString Nombre(QStringView texto, const Ajeno &ajeno)
{
    return QStringLiteral("«") + texto.mid(ajeno.posicion, ajeno.largo).toString() +
           QStringLiteral("» (U+") +
           QString::number(quint32(ajeno.codigo), 16).toUpper().rightJustified(4, u'0') +
           QLatin1Char(')');
}

QString Frase(const QString &campo, QStringView texto, const Ajeno &ajeno)
{
    return campo + QStringLiteral(" contiene el carácter ") + Nombre(texto, ajeno) +
           QStringLiteral(", que no se puede enviar a la plataforma");
}

QString Aviso(const QString &campo, QStringView texto, const Ajeno &ajeno)
{
    return Frase(campo, texto, ajeno) +
           QStringLiteral(": solo se envían las letras, cifras y signos de Europa occidental "
                          "(ISO-8859-1). Cámbielo o quítelo.");
}

std::optional<QString> Rechazo(const QString &campo, QStringView texto)
{
    const std::optional<Ajeno> ajeno = PrimeroAjeno(texto);
    if (!ajeno)
        return std::nullopt;
    return Aviso(campo, texto, *ajeno);
}

} // namespace Caracteres
