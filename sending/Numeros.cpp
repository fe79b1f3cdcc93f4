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

Destino leerDestino(const QString &texto)
{
    const QString t = texto.trimmed();
    const bool mas = t.startsWith(QLatin1Char('+'));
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

    bool valido = false;
    if (n.startsWith(k0034)) {
        // The platform delivers to mobiles; the test numbers never leave it.
        valido = n.size() == 13 &&
                 (n.at(4) == QLatin1Char('6') || n.at(4) == QLatin1Char('7') || esNumeroPrueba(n));
    } else {
        valido = n.size() >= 11 && n.size() <= 17 && n.at(2) != QLatin1Char('0');
    }
    return {n, valido ? Fallo::Ninguno : Fallo::Longitud};
}

bool esNumeroPrueba(const QString &numeroNormalizado)
{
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
