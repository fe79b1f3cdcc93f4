#pragma once

#include <QList>
#include <QString>

namespace cvm::test {

struct TextoHostil
{
    const char *nombre;
    QString texto;
};

// Texts that break a program which stores or looks up text carelessly: quotes, a statement,
// pattern characters, a NUL, characters outside the 16-bit plane, a long text, bidi controls.
inline QList<TextoHostil> textosHostiles()
{
    return {
        {"quotes", QStringLiteral("L'agenda de \"Ana\" y `Luis´")},
        {"statement", QStringLiteral("'; DROP TABLE envios; --")},
        {"percent", QStringLiteral("100% seguro")},
        {"underscore", QStringLiteral("a_b_%_c\\_")},
        {"NUL", QStringLiteral("antes") + QChar(0) + QStringLiteral("después")},
        {"4-byte emoji", QStringLiteral("Hola \U0001F600 \U0001F44D\U0001F3FD")},
        {"10,000 characters", QStringLiteral("ñandú ").repeated(1666) + QStringLiteral("fin.")},
        {"right-to-left marks",
         QStringLiteral("\u200F\u05E9\u05DC\u05D5\u05DD\u200E abc \u202Edcba\u202C")},
    };
}

} // namespace cvm::test
