#pragma once

#include <QString>

#include <optional>

// How texts are read as numbers and switches: the settings, the dialogs' boxes, the fields of an
// import, the platform's answers. A telephone number is another kind of value: Numeros reads it.

// A number as the user's regional format writes it: blanks around, an optional sign, digits
// with "," or "." before the decimals, an exponent. Empty when the text is not a number ("nan",
// "inf" and hexadecimal are none).
std::optional<double> valorNumerico(const QString &text);
// Rounded to the nearest whole number, halves to the even neighbour; empty outside -32768..32767.
std::optional<qint16> enteroCorto(double value);
// The text read as a number and rounded so; empty when it is no number or out of range.
std::optional<qint16> enteroCorto(const QString &text);
// "True"/"False" in any case, or a number (non-zero is true); empty for anything else.
std::optional<bool> valorBooleano(const QString &text);
