#pragma once

#include <QString>

// The destination number of a message. Every way into the outbox (the send window, the text
// import, a resend from the history, programmed sends), the contact editor and the send batch
// read a number here and nowhere else, so that what one of them takes the batch can post.
namespace Numeros {

enum class Fallo {
    Ninguno,
    NoNumerico, // no number at all: a name, a word, nothing
    Forma,      // a number, but not a telephone's: a sign, decimals, an exponent
    Longitud,   // a telephone number no mobile has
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
// that starts "34" gets "00" in front, any other that does not start "00" gets "0034". A
// Spanish number is "0034" and nine digits that start with 6 or 7 (or one of the test numbers);
// one of another country holds 9 to 15 digits after the "00", the first of them not 0.
Destino leerDestino(const QString &texto);

// The nine numbers that are sent as "ENVIO_SIMULADO".
bool esNumeroPrueba(const QString &numeroNormalizado);
inline constexpr const char *kEnvioSimulado = "ENVIO_SIMULADO";

} // namespace Numeros
