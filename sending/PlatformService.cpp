/*
 * Hands out the platform's hosts, each taken from its environment variable when that is set and
 * not empty, else from the built-in default; the mail address and short number are fixed.
 */
#include "sending/PlatformService.h"

#include <QByteArray>

namespace {
QString fromEnv(const char *name, const char *fallback)
{
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? QString::fromLatin1(fallback) : QString::fromLocal8Bit(value);
}
} // namespace

namespace PlatformService {

QString defaultMessageHost()
{
    return fromEnv("CVM_MESSAGE_HOST", "sms.corvane.es");
}

QString webHost()
{
    return fromEnv("CVM_WEB_HOST", "http://www.corvane.es");
}

QString secureWebHost()
{
    return fromEnv("CVM_SECURE_WEB_HOST", "https://www.corvane.es");
}

QString sitioSinEsquema()
{
    QString site = webHost();
    const int scheme = site.indexOf(QLatin1String("://"));
    if (scheme >= 0)
        site = site.mid(scheme + 3);
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site;
}

QString contactMail()
{
    return QStringLiteral("info@corvane.es");
}

QString shortNumber()
{
    return QStringLiteral("5354");
}

} // namespace PlatformService
