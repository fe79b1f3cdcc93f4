/*
 * Reads the version number the platform posts and, when it is above the program's own, tells the
 * user. AnunciarVersion and CheckVersionLog only write a log line, the first naming the posted
 * version; PreguntarVersion asks in a dialog whether to open the installer download or the news
 * page. Each takes the posted text as given.
 */
#include "sending/mdoSendQuadrel.h"

#include "runtime/Dialogs.h"
#include "sending/PlatformService.h"
#include "sending/mdoSendQuadrel_p.h"
#include "shell/mdoMain.h"

#include <limits>
#include <optional>

using namespace quadrel;

namespace {

// The posted version as the program compares it: a 16-bit whole number. Nothing when it is
// empty or cannot be read so ("3.2.6"): such a reply announces no version, and the balance or
// the batch it came with stands.
std::optional<int> versionAnunciada(const QString &version)
{
    bool ok = false;
    // Whitespace is trimmed first, so " 327 " reads as 327, while "3.2.6" fails to convert and
    // gives nothing.
    const qlonglong n = version.trimmed().toLongLong(&ok);
    // Outside the 16-bit range counts as unreadable: "40000" gives nothing rather than a wrapped
    // number.
    if (!ok || n > std::numeric_limits<qint16>::max() || n < std::numeric_limits<qint16>::min())
        return std::nullopt;
    return int(n);
}

} // namespace

bool AnunciarVersion(const QString &anunciada)
{
    const std::optional<int> version = versionAnunciada(anunciada);
    // With the program at 326, a posted "327" logs and returns true; "326", "300" or an unreadable
    // text return false and log nothing.
    if (!version || *version <= versionPrograma())
        return false;
    msLog(QStringLiteral("ATENCION: Existe una versión nueva de Corvane Dadovezo SMS ") +
          anunciada + QStringLiteral(", acceda a ") + PlatformService::webHostWithoutScheme() +
          QStringLiteral(" para descargarla."));
    return true;
}

void PreguntarVersion(const QString &anunciada)
{
    const QString texto =
        QStringLiteral("Existe una versión nueva de Corvane Dadovezo SMS\r\n\r\n"
                       "¿Sesea descargarse la instalación de la nueva versión ") +
        anunciada +
        QStringLiteral("?\r\n\r\n"
                       "Puede acceder usted si lo desea a nuestra página \r\n"
                       "para ver todas las novedades que incorpora la nueva versión\r\n\r\n"
                       "     ") +
        PlatformService::webHostWithoutScheme() + QStringLiteral("/corvane_sms.php");
    // Yes opens the installer download and No the news page; Cancel or closing the dialog opens
    // nothing.
    switch (runtime::MsgBox(texto, runtime::Icon::Exclamation, runtime::Buttons::YesNoCancel)) {
    case runtime::Answer::Yes:
        msAbrirURL(PlatformService::webHost() +
                   QStringLiteral("/download/Corvane_Mensajes_SMS.zip"));
        break;
    case runtime::Answer::No:
        msAbrirURL(PlatformService::webHost() + QStringLiteral("/corvane_sms.php"));
        break;
    default:
        break;
    }
}

void CheckVersionLog(const QString &anunciada)
{
    // The same test as AnunciarVersion, but with no result to return.
    const std::optional<int> version = versionAnunciada(anunciada);
    if (!version || *version <= versionPrograma())
        return;
    msLog(QStringLiteral("ATENCION: Existe una versión nueva de Corvane Dadovezo SMS, acceda a ") +
          PlatformService::webHostWithoutScheme() + QStringLiteral(" para descargarla."));
}
