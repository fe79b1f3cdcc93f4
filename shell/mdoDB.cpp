#include "shell/mdoDB.h"

#include "runtime/DatabaseLock.h"
#include "runtime/Dialogs.h"
#include "runtime/ProgramFolder.h"
#include "runtime/Settings.h"
#include "runtime/db.h"
#include "sending/Outbox.h"
#include "sending/mdoSendQuadrel.h"
#include "shell/Secrets.h"
#include "shell/TablasEstado.h"
#include "shell/ValoresTexto.h"
#include "shell/mdoDB_p.h"
#include "shell/mdoMain.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>
#include <memory>

QString RutaBaseDatosPorDefecto()
{
    return runtime::writableProgramFolder() + QStringLiteral("/mensajes.mdb");
}

QString BaseDatosPorDefecto()
{
    const QString enviada = runtime::programFolder() + QStringLiteral("/mensajes.mdb");
    const QString copia = RutaBaseDatosPorDefecto();
    if (copia == enviada)
        return enviada;
    // Never copied while this program has the shipped one open: reading it by a descriptor of
    // its own, and closing that, would take SQLite's locks off it. It is made once it is closed.
    if (!QFileInfo::exists(copia) && QFileInfo::exists(enviada) && !EsBaseDatosAbierta(enviada)) {
        // Copied aside and renamed, so that a copy cut short is never taken for the database.
        const QString parcial = copia + QStringLiteral(".part");
        QFile::remove(parcial);
        if (QFile::copy(enviada, parcial) &&
            QFile::setPermissions(parcial, QFile::ReadOwner | QFile::WriteOwner))
            QFile::rename(parcial, copia);
        QFile::remove(parcial);
    }
    return copia;
}

namespace {

// The stored open mode: a number, else the mode that denies others nothing.
int storedMode()
{
    const QString text =
        runtime::Settings::get(QStringLiteral("BD"), QStringLiteral("Mode")).trimmed();
    const std::optional<double> value = valorNumerico(text);
    if (value && *value >= std::numeric_limits<int>::min() &&
        *value <= std::numeric_limits<int>::max())
        return int(std::lround(*value));
    return db::kModeShareDenyNone;
}

// This program's lock on the database the shared connection has open.
std::unique_ptr<runtime::DatabaseLock> &bloqueoBaseDatos()
{
    static std::unique_ptr<runtime::DatabaseLock> bloqueo;
    return bloqueo;
}

} // namespace

bool mdodb::bloquear(const QString &path, std::unique_ptr<runtime::DatabaseLock> &nuevo)
{
    const auto &actual = bloqueoBaseDatos();
    if (actual && actual->guards(path))
        return true;
    if (nuevo && nuevo->guards(path))
        return true;
    nuevo = std::make_unique<runtime::DatabaseLock>(path);
    return nuevo->state() != runtime::DatabaseLock::State::HeldElsewhere;
}

namespace {

using mdodb::bloquear;

// Messages a program took back for change and never let go of (it ended holding them) go back
// into the outbox before any window lists it.
void devolverRetirados(db::Connection &c)
{
    try {
        QStringList lineas;
        for (const QString &destino : outbox::DevolverRetirados(c))
            lineas << QStringLiteral("Mensaje retirado para modificar devuelto a la Bandeja de "
                                     "Salida --> ") +
                          destino;
        msLogLineas(lineas);
    } catch (const db::Error &e) {
        // They stay aside, out of every batch, for the next opening.
        msLog(QStringLiteral("No se pudo devolver el mensaje a la Bandeja de Salida (") +
              e.description() + QLatin1Char(')'));
    }
}

// Opens `path` under the lock taken for it, or one taken now.
bool abrir(const QString &path, bool *avisado, QString *motivo,
           std::unique_ptr<runtime::DatabaseLock> nuevo)
{
    if (avisado)
        *avisado = false;
    // Opened again while open (the chooser): what this program holds taken back stays so.
    const bool otraBase = !EsBaseDatosAbierta(path);
    if (!bloquear(path, nuevo)) {
        // Another program sends from it: the database open here stays as it was.
        runtime::MsgBox(TextoAbiertaEnOtroPrograma(path), runtime::Icon::Exclamation);
        if (avisado)
            *avisado = true;
        return false;
    }
    // Another file is opened aside: one that fails leaves the database open until then, and its
    // lock, as they were. The same file is opened again only once SQLite has let go of it, so
    // that it takes the name asked for (SQLite's log goes with the last connection of a name);
    // should that fail, it is opened again as it was.
    db::Connection &c = cnBaseDatos();
    const QString antes = otraBase ? QString() : c.path();
    if (!antes.isEmpty())
        c.close();
    db::Connection abierta;
    if (!abierta.open(path, storedMode(), motivo)) {
        if (!antes.isEmpty() && c.open(antes, storedMode()))
            return false;
        if (!antes.isEmpty())
            bloqueoBaseDatos().reset();
        return false;
    }
    c.close();
    c.swap(abierta);
    // The lock of the file open until now goes only after SQLite has let go of that file.
    auto &bloqueo = bloqueoBaseDatos();
    if (nuevo)
        bloqueo = std::move(nuevo);
    using State = runtime::DatabaseLock::State;
    if (bloqueo && bloqueo->state() == State::Unsupported) {
        msLog(QStringLiteral("La base de datos queda sin bloqueo frente a otros programas: ") +
              bloqueo->error());
        runtime::MsgBox(QStringLiteral("La base de datos ") + path +
                            QStringLiteral(" está en una carpeta que no admite bloqueos: si otro "
                                           "programa la abre a la vez, los dos enviarán los "
                                           "mismos mensajes.\r\n\r\nÚsela desde un solo "
                                           "programa, o cópiela a una carpeta local.\r\n\r\n") +
                            bloqueo->error(),
                        runtime::Icon::Exclamation);
    } else if (bloqueo && bloqueo->state() == State::Unavailable) {
        msLog(QStringLiteral("La base de datos queda sin bloqueo frente a otros programas: ") +
              bloqueo->error());
    }
    runtime::Settings::set(QStringLiteral("BD"), QStringLiteral("Mode"), QString::number(c.mode()));
    // The name SQLite's log is kept beside from now on, for a program given another name of it.
    if ((c.mode() & db::kModeReadWrite) != db::kModeRead)
        c.recordName();
    // Made now, while nothing holds the file, so that a reply kept later can name it; a file
    // that takes no writes now gets it at its first send.
    try {
        IdentidadBaseDatos(c);
    } catch (const db::Error &) {
    }
    // A reply the platform accepted before a kill goes in before any window lists the outbox.
    AplicarPendientesAlAbrir(c);
    // Passwords an older version sealed under its user's own key go under the database's key
    // now, while this program alone has the database; those no key here opens are said once,
    // before the first cycle passes their messages by.
    const QString noGuardadas =
        QStringLiteral("No se han podido guardar de nuevo las contraseñas de las Cuentas: ");
    try {
        const Secrets::Unreadable sinClave = Secrets::resealAccounts(c);
        if (!sinClave.error.isEmpty())
            msLog(noGuardadas + sinClave.error);
        if (!sinClave.accounts.isEmpty())
            runtime::MsgBox(Secrets::unreadableAccountsText(sinClave, path),
                            runtime::Icon::Exclamation);
    } catch (const db::Error &e) {
        msLog(noGuardadas + e.description());
    } catch (const Secrets::KeyError &e) {
        msLog(noGuardadas + e.text());
    }
    if (otraBase)
        devolverRetirados(c);
    return true;
}

} // namespace

bool EsBaseDatosAbierta(const QString &path)
{
    const db::Connection &c = cnBaseDatos();
    return c.isOpen() && runtime::DatabaseLock::sameFile(c.path(), path);
}

QString TextoAbiertaEnOtroPrograma(const QString &path)
{
    return QStringLiteral("La base de datos ") + path +
           QStringLiteral(" está abierta en otro programa.\r\n\r\nSolo un programa puede "
                          "trabajar con ella a la vez: ciérrela en el otro programa o "
                          "seleccione otra base de datos.");
}

bool BaseDatosAbiertaEnOtroPrograma(const QString &path)
{
    // Looking at the file this program holds would close a descriptor of it under SQLite.
    const auto &propio = bloqueoBaseDatos();
    if (propio && propio->guards(path))
        return false;
    return runtime::DatabaseLock::heldElsewhere(path);
}

bool AbrirBaseDatos(const QString &path, bool *avisado, QString *motivo)
{
    return abrir(path, avisado, motivo, {});
}

namespace {

// Why a file was not opened, when no box has said it yet, goes to `sinCaja`.
bool abrirUtilizable(const QString &path, QString *sinCaja)
{
    const SondeoBaseDatos sondeo = msSondearBaseDatos(path);
    // Taken for the upgrade, the lock stays for the open: no other program starts on the file
    // in between.
    std::unique_ptr<runtime::DatabaseLock> nuevo;
    switch (sondeo.estado) {
    case EstadoBaseDatos::Valida:
        break;
    case EstadoBaseDatos::Antigua:
        // Told as for a current file: the user picks another one knowing why.
        if (!bloquear(path, nuevo)) {
            msLog(QStringLiteral("Error Actualizando Base de Datos"));
            runtime::MsgBox(TextoAbiertaEnOtroPrograma(path), runtime::Icon::Exclamation);
            return false;
        }
        if (!mdodb::actualizar(path, sinCaja, nuevo))
            return false;
        msLog(QStringLiteral("Proceso de actualización de Base de Datos completado."));
        break;
    case EstadoBaseDatos::EnOtroPrograma:
    case EstadoBaseDatos::LadoCerrado:
        msLog(sondeo.motivo);
        runtime::MsgBox(sondeo.motivo, runtime::Icon::Exclamation);
        return false;
    case EstadoBaseDatos::SoloLectura:
        // Not this user's to write, as it is no other program's to give up: the user hears so
        // rather than finding another database in its place.
        msLog(sondeo.motivo);
        runtime::MsgBox(TextoSoloLectura(sondeo), runtime::Icon::Exclamation);
        return false;
    case EstadoBaseDatos::Inservible:
        msLog(sondeo.motivo);
        if (sinCaja)
            *sinCaja = sondeo.motivo;
        return false;
    }
    return abrir(path, nullptr, sinCaja, std::move(nuevo));
}

} // namespace

bool msAbrirBaseDatosUtilizable(const QString &path)
{
    return abrirUtilizable(path, nullptr);
}

bool AbrirBaseDatosDeInicio(const std::function<bool()> &elegir)
{
    const QString bd = QStringLiteral("BD");
    const QString path = QStringLiteral("Path");
    // The default database is this user's only while the settings name none: it is made then,
    // and never takes the place of one they name.
    QString ruta = runtime::Settings::get(bd, path);
    if (ruta.isEmpty())
        ruta = BaseDatosPorDefecto();
    QString motivo;
    if (abrirUtilizable(ruta, &motivo)) {
        runtime::Settings::set(bd, path, ruta);
        return true;
    }
    // A file that cannot be opened now (a share not mounted yet, a damaged file) is said, and
    // the settings go on naming it: what the user does meanwhile goes into no other database
    // unless the user picks it.
    if (!motivo.isEmpty())
        runtime::MsgBox(TextoNoSeAbre(ruta, motivo), runtime::Icon::Exclamation);
    return elegir();
}

QString TextoNoSeAbre(const QString &path, const QString &motivo)
{
    return QStringLiteral("No se puede abrir la base de datos ") + path +
           QStringLiteral(".\r\n\r\n") + motivo +
           QStringLiteral("\r\n\r\nEl programa no abre otra base de datos en su lugar. Si está "
                          "en una carpeta que aún no está disponible (una carpeta compartida sin "
                          "conectar), cierre el programa y ábralo de nuevo cuando lo esté; si no, "
                          "seleccione la base de datos con la que trabajar.");
}
