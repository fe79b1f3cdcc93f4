/*
 * Fixed tables describing the main menu, the toolbar buttons and the tray menu, built anew at
 * every call. Only two captions depend on the running program: one carries the program version,
 * the other the web host's name.
 */
#include "shell/MenuPrincipal.h"

#include "sending/PlatformService.h"
#include "shell/mdoMain.h"

#include <QUrl>

namespace menuprincipal {

QList<ItemMenu> ItemsMenu()
{
    // Used only in the keyHome07 caption, which reads "Novedades Versión " followed by this value.
    const QString version = VersionPrograma();
    const QString s = QString();
    // An entry with a null parent heads a menu; every other entry names its parent by key, and
    // each child comes after its parent in the list. Every entry whose third field is 3 has the
    // empty caption s, Lista::Ninguna and 0. keyTX alone has 2 there, with no image list.
    return {
        {"KUsuarios", nullptr, 1, QStringLiteral("&Contactos y Listas"), Lista::Ninguna, 0},
        {"keyUsuarios", "KUsuarios", 1, QStringLiteral("&Contactos"), Lista::L4, 15},
        {"keySUsuarios", "KUsuarios", 3, s, Lista::Ninguna, 0},
        {"keyGrupos", "KUsuarios", 1, QStringLiteral("&Listas Locales"), Lista::L4, 14},
        {"keyPListas", "KUsuarios", 1, QStringLiteral("Listas &Web"), Lista::L4, 27},
        {"KMensajes", nullptr, 0, QStringLiteral("&Dadovezo"), Lista::Ninguna, 0},
        {"keyEnviar", "KMensajes", 1, QStringLiteral("&Enviar Dadovezo"), Lista::L4, 16},
        {"keySMensajes1", "KMensajes", 3, s, Lista::Ninguna, 0},
        {"keyHEnviados", "KMensajes", 1, QStringLiteral("&Dadovezo Enviados"), Lista::L4, 12},
        {"keySMensajes2", "KMensajes", 3, s, Lista::Ninguna, 0},
        {"keyPMensajes", "KMensajes", 1, QStringLiteral("Dadovezo Prede&finidos"), Lista::L4, 18},
        {"keySMensajes3", "KMensajes", 3, s, Lista::Ninguna, 0},
        {"keyPAuto", "KMensajes", 1, QStringLiteral("&Programar Dadovezo"), Lista::L4, 17},
        {"keySMensajes4", "KMensajes", 3, s, Lista::Ninguna, 0},
        {"KImport", nullptr, 0, QStringLiteral("&Importar"), Lista::Ninguna, 0},
        {"keyImportar", "KImport", 1, QStringLiteral("Im&portación Manual de Dadovezo"), Lista::L4,
         25},
        {"keySConf4", "KImport", 3, s, Lista::Ninguna, 0},
        {"keyImportarA", "KImport", 1, QStringLiteral("Importación &Automática de Dadovezo"),
         Lista::L4, 24},
        {"keySConf41", "KImport", 3, s, Lista::Ninguna, 0},
        {"keyImportarUser", "KImport", 1, QStringLiteral("Importar &Contactos"), Lista::L4, 23},
        {"KConfig", nullptr, 0, QStringLiteral("Con&figurar"), Lista::Ninguna, 0},
        {"keyCanales", "KConfig", 1, QStringLiteral("&Cuentas"), Lista::L4, 19},
        {"keySConf1", "KConfig", 3, s, Lista::Ninguna, 0},
        {"keyBD", "KConfig", 1, QStringLiteral("&Seleccionar Base de Datos"), Lista::L4, 20},
        {"keySConf2", "KConfig", 3, s, Lista::Ninguna, 0},
        {"keyTX", "KConfig", 2, QStringLiteral("&Envío de SMS"), Lista::Ninguna, 0},
        {"keySConf3", "KConfig", 3, s, Lista::Ninguna, 0},
        {"keyopc", "KConfig", 1, QStringLiteral("&Opciones"), Lista::L4, 21},
        {"KInfo", nullptr, 1, QStringLiteral("&Ayuda"), Lista::L4, 22},
        {"keyHelp", "KInfo", 1, QStringLiteral("&Ayuda de Corvane Dadovezo SMS"), Lista::L4, 22},
        {"keyHome01", "KInfo", 1, QStringLiteral("&Recarga"), Lista::L3, 20},
        {"keyInfo3", "KInfo", 3, s, Lista::Ninguna, 0},
        {"keyHome07", "KInfo", 1, QStringLiteral("Novedades Versión ") + version, Lista::L4, 27},
        {"keyHome02", "KInfo", 1, QLatin1Char('&') + QUrl(PlatformService::webHost()).host(),
         Lista::L4, 27},
        {"keyHome03", "KInfo", 1, QStringLiteral("&Condiciones de Uso"), Lista::L4, 27},
        {"keyInfo4", "KInfo", 3, s, Lista::Ninguna, 0},
        {"keyHome06", "KInfo", 1, QStringLiteral("Contacta"), Lista::L4, 26},
        {"keyHome05", "KInfo", 1, QStringLiteral("Acerca de &Corvane Dadovezo SMS"), Lista::L3, 21},
        {"keyExit3", "KInfo", 3, s, Lista::Ninguna, 0},
        {"keyExit", "KInfo", 1, QStringLiteral("&Salir"), Lista::L4, 9},
    };
}

QList<BotonToolbar> BotonesToolbar()
{
    // Each button has a caption, a key, two further texts and a number running from 1 to 8 in list
    // order. Programar alone has both texts empty.
    return {
        {QStringLiteral("Enviar"), "ENVIO", QStringLiteral("Enviar Dadovezo"),
         QStringLiteral("Enviar Dadovezo"), 1},
        {QStringLiteral("Programar"), "PROG", QString(), QString(), 2},
        {QStringLiteral("Enviados"), "HISTORICO",
         QStringLiteral("Ver Hisórico de Dadovezo Enviados"),
         QStringLiteral("Consultar mensajes enviados"), 3},
        {QStringLiteral("Cuentas"), "CANALES", QStringLiteral("Configuración de Cuentas"),
         QStringLiteral("Ver Cuentas"), 4},
        {QStringLiteral("Recarga"), "RECARGA", QStringLiteral("Recargar Crédito de Dadovezo"),
         QStringLiteral("Ir a página de Recarga de Crédito"), 5},
        {QStringLiteral("Ayuda"), "INFORMACION", QStringLiteral("Ver Ayuda"),
         QStringLiteral("Mostrar Ayuda"), 6},
        {QStringLiteral("Salir"), "Salir", QStringLiteral("Salir de Corvane Dadovezo SMS"),
         QStringLiteral("Salir de Corvane Dadovezo SMS"), 7},
        {QStringLiteral("Ocultar"), "Ocultar", QStringLiteral("Ocultar Corvane Dadovezo SMS"),
         QStringLiteral("Minimiza y oculta Corvane Dadovezo SMS"), 8},
    };
}

QList<ItemBandeja> ItemsBandeja()
{
    // The keys all start with "mnu". Three entries have "-" as their caption, and the window
    // entries repeat the captions the menu and toolbar use, such as "Enviar Dadovezo".
    return {
        {"mnucerrar", QStringLiteral("Salir")},
        {"mnuayuda", QStringLiteral("Ayuda")},
        {"mnusep3", QStringLiteral("-")},
        {"mnutx", QStringLiteral("Activar Envíos")},
        {"mnusep2", QStringLiteral("-")},
        {"mnuenviados", QStringLiteral("Dadovezo Enviados")},
        {"mnuprogramar", QStringLiteral("Programar Dadovezo")},
        {"mnuenviar", QStringLiteral("Enviar Dadovezo")},
        {"mnusep1", QStringLiteral("-")},
        {"mnurestaurar", QStringLiteral("Restaurar Corvane Dadovezo SMS")},
    };
}

} // namespace menuprincipal
