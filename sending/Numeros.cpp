#include "sending/Numeros.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace Numeros {

std::optional<double> valor(const QString &texto)
{
    static const QRegularExpression numero(
        QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    const QString t = texto.trimmed();
    if (!numero.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<int> enteroCorto(const QString &texto)
{
    const std::optional<double> v = valor(texto);
    if (!v)
        return std::nullopt;
    const double redondo = std::nearbyint(*v);
    if (redondo > std::numeric_limits<qint16>::max() ||
        redondo < std::numeric_limits<qint16>::min())
        return std::nullopt;
    return int(redondo);
}

namespace {
const QString k00 = QStringLiteral("00");
const QString k0034 = QStringLiteral("0034");
} // namespace

bool esNumerico(const QString &numero)
{
    const QString n = numero.trimmed();
    const qsizetype start = n.startsWith(QLatin1Char('+')) ? 1 : 0;
    if (n.size() <= start)
        return false;
    for (qsizetype i = start; i < n.size(); ++i) {
        if (n.at(i) < QLatin1Char('0') || n.at(i) > QLatin1Char('9'))
            return false;
    }
    return true;
}

QString normalizarEnvio(const QString &numero)
{
    QString n = numero.trimmed();
    if (n.startsWith(QLatin1Char('+')))
        n = k00 + n.mid(1);
    if (!n.startsWith(k00))
        n = k0034 + n;
    return n;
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

namespace {
QString masAntes(const QString &numero)
{
    QString n = numero;
    if (n.startsWith(QLatin1Char('+')))
        n.replace(QLatin1Char('+'), k00);
    return n;
}
} // namespace

QString normalizarVentana(const QString &numero)
{
    const QString n = masAntes(numero);
    return n.startsWith(k00) ? n : k0034 + n;
}

QString normalizarProgramado(const QString &numero)
{
    const QString n = masAntes(numero);
    return n.startsWith(k00) || !esNumerico(n) ? n : k0034 + n;
}

bool esValidoVentana(const QString &numeroNormalizado)
{
    return !numeroNormalizado.startsWith(k0034) || numeroNormalizado.size() == 13;
}

QString normalizarImportacion(const QString &numero)
{
    if (numero.startsWith(QStringLiteral("34")))
        return k00 + numero;
    if (!numero.startsWith(k00))
        return k0034 + numero;
    return numero;
}

bool esValidoImportacion(const QString &numeroNormalizado)
{
    if (!numeroNormalizado.startsWith(k0034))
        return true;
    return numeroNormalizado.size() == 13 && numeroNormalizado.at(4) == QLatin1Char('6');
}

} // namespace Numeros
