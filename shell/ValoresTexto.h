#pragma once

#include <QString>

#include <optional>

// How the settings' texts and the dialogs' boxes are read as numbers and switches.

// A number as the user's regional format writes it: blanks around, an optional sign, digits
// with "," or "." before the decimals. Empty when the text is not a number.
std::optional<double> valorNumerico(const QString &text);
// Rounded to the nearest whole number, halves to the even neighbour; empty outside -32768..32767.
std::optional<qint16> enteroCorto(double value);
// "True"/"False" in any case, or a number (non-zero is true); empty for anything else.
std::optional<bool> valorBooleano(const QString &text);
