#include "sending/mdoSendQuadrel.h"

// Placeholders until the sending engine lands; they keep callers building and do nothing.

void SendMessage() {}

void SendMessageCanal(int) {}

int GetMaxLote()
{
    return 25;
}

QString SendAutUsuario(const QString &, const QString &, const QString &)
{
    return QStringLiteral("-2");
}

QString SendAutCuenta(qint16)
{
    return QStringLiteral("0");
}

void CheckVersion() {}

void CheckVersionLog() {}
