/*
 * Reads settings and field texts as numbers, whole numbers of 16 bits and switches, with
 * valorNumerico doing the parsing that both enteroCorto overloads and valorBooleano build on.
 */
#include "shell/ValoresTexto.h"

#include <QRegularExpression>

#include <cfenv>
#include <cmath>

std::optional<double> valorNumerico(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*([+-]?)(\d+(?:[.,]\d*)?|[.,]\d+)([eE][+-]?\d+)?\s*$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // The sign is kept out of the text parsed and applied afterwards, so "-,5" becomes ".5", reads
    // as 0.5 and comes back as -0.5.
    QString digits = m.captured(2) + m.captured(3);
    digits.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = digits.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return m.captured(1) == QLatin1String("-") ? -value : value;
}

std::optional<qint16> enteroCorto(double value)
{
    // nearbyint keeps the default rounding mode: to nearest, ties to even.
    const double rounded = std::nearbyint(value);
    // The test runs after rounding, so 32767.4 passes as 32767, while 32767.5 rounds to the even
    // 32768 and is refused.
    if (rounded < -32768.0 || rounded > 32767.0)
        return std::nullopt;
    return qint16(rounded);
}

std::optional<qint16> enteroCorto(const QString &text)
{
    const std::optional<double> value = valorNumerico(text);
    return value ? enteroCorto(*value) : std::nullopt;
}

std::optional<bool> valorBooleano(const QString &text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    if (const auto n = valorNumerico(t))
        return *n != 0.0;
    return std::nullopt;
}
