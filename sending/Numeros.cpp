/*
 * Turns the text typed as a message's destination into a number that starts with "00", together
 * with the kind of failure that stops it being sent. It also recognises the test numbers whose
 * nine national digits all repeat one digit from 1 to 9.
 */
#include "sending/Numeros.h"

#include "shell/ValoresTexto.h"

namespace Numeros {

namespace {

const QString k00 = QStringLiteral("00");
const QString k0034 = QStringLiteral("0034");

bool soloDigitos(QStringView t)
{
    if (t.isEmpty())
        return false;
    for (const QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

// The number is returned untrimmed when it is not digits, and normalised in every other case. For
// example, "600111222" becomes "0034600111222", "34600111222" becomes "0034600111222" and "+44 20"
// fails on its blank. A lone "+" leaves nothing to test, so it fails as non-digits.
Destino leerDestino(const QString &texto)
{
    const QString t = texto.trimmed();
    const bool mas = t.startsWith(QLatin1Char('+'));
    // valorNumerico decides which failure applies to text that is not plain digits. Text it
    // accepts fails as Forma, and any other text fails as NoNumerico.
    if (!soloDigitos(QStringView(t).mid(mas ? 1 : 0)))
        return {texto, valorNumerico(t) ? Fallo::Forma : Fallo::NoNumerico};

    QString n;
    if (mas)
        n = k00 + t.mid(1);
    else if (t.startsWith(k00))
        n = t;
    else if (t.startsWith(QLatin1String("34")))
        n = k00 + t;
    else
        n = k0034 + t;

    // At most 15 digits in an international number; no country code starts with 0.
    const qsizetype digitos = n.size() - k00.size();
    if (digitos < 1 || digitos > 15)
        return {n, Fallo::Longitud};
    // Reading index 2 is safe here because at least one digit follows the "00".
    if (n.at(2) == QLatin1Char('0'))
        return {n, Fallo::CodigoPais};
    return {n, Fallo::Ninguno};
}

bool esNumeroPrueba(const QString &numeroNormalizado)
{
    // The check needs exactly "0034" followed by nine digits that are all equal and not 0, as in
    // "0034111111111". That allows nine numbers in all.
    if (numeroNormalizado.size() != 13 || !numeroNormalizado.startsWith(k0034))
        return false;
    const QChar d = numeroNormalizado.at(4);
    if (d < QLatin1Char('1') || d > QLatin1Char('9'))
        return false;
    for (qsizetype i = 5; i < 13; ++i) {
        if (numeroNormalizado.at(i) != d)
            return false;
    }
    return true;
}

} // namespace Numeros
