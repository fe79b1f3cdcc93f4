#pragma once

#include <QString>

// The destination number of a message. Every way into the outbox (the send window, the text
// import, a resend from the history, programmed sends), the contact editor and the send batch
// read a number here and nowhere else, so that what one of them takes the batch can post. What
// a way in asks of a number on top of this is its own rule, written beside it.
namespace Numeros {

enum class Fallo {
    Ninguno,
    NoNumerico, // no number at all: a name, a word, nothing, blanks inside
    Forma,      // a number, but not a telephone's: a sign, decimals, an exponent
    CodigoPais, // "00" and then 0: no country code starts so
    Longitud,   // nothing after the "00", or more digits than any telephone has
};

struct Destino
{
    // Normalised when it reads as a telephone number ("00", the country code, the subscriber
    // number); the text as it came otherwise.
    QString numero;
    Fallo fallo = Fallo::Ninguno;
    bool valido() const { return fallo == Fallo::Ninguno; }
};

// Blanks around do not count; then an optional "+" and digits only. "+" becomes "00"; a number
// that starts "34" gets "00" in front, any other that does not start "00" gets "0034". After
// the "00" come at most 15 digits (a country code and the subscriber's number), the first not
// 0. The platform judges the rest: the batch posts every number read here.
Destino leerDestino(const QString &texto);

// The nine numbers that are sent as "ENVIO_SIMULADO".
bool esNumeroPrueba(const QString &numeroNormalizado);
inline constexpr const char *kEnvioSimulado = "ENVIO_SIMULADO";

} // namespace Numeros
