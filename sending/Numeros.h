#pragma once

#include <QString>

#include <optional>

// Destination number rules. Each path that queues or sends a message normalises the number
// itself, and the paths do not agree, so each has its own routine here.
namespace Numeros {

// A number as the program reads one from a text: digits with an optional sign, decimal point
// and exponent, blanks around. "nan", "inf" and hexadecimal are no numbers.
std::optional<double> valor(const QString &texto);
// The same read as a 16-bit integer the way a conversion does: "1.0" is 1, halves go to the even
// one. Nothing when it is no number or out of range.
std::optional<int> enteroCorto(const QString &texto);

// Optional leading "+" and at least one digit, blanks around allowed.
bool esNumerico(const QString &numero);

// Send batch: a leading "+" becomes "00"; a number that does not start with "00" gets "0034".
QString normalizarEnvio(const QString &numero);
// The nine numbers that are sent as "ENVIO_SIMULADO".
bool esNumeroPrueba(const QString &numeroNormalizado);
inline constexpr const char *kEnvioSimulado = "ENVIO_SIMULADO";

// Send window: when the number starts with "+", every "+" becomes "00"; then a number that does
// not start with "00" gets "0034".
QString normalizarVentana(const QString &numero);
// A "0034" number must have 13 characters.
bool esValidoVentana(const QString &numeroNormalizado);

// Programmed runs queued by the timer: when the number starts with "+", every "+" becomes "00";
// then only a number made of digits that does not start with "00" gets "0034".
QString normalizarProgramado(const QString &numero);

// Text import: "00" in front of a number that starts with "34", "0034" in front of any other
// that does not start with "00".
QString normalizarImportacion(const QString &numero);
// A "0034" number must have 13 characters and a "6" in fifth place; other countries pass.
bool esValidoImportacion(const QString &numeroNormalizado);

} // namespace Numeros
