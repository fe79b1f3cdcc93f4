/*
 * Holds the helpers every window shares: the one database connection and the one log model, each
 * made on first use; the loading of the access password; the character shift; the log line format
 * with Spanish date and time; and the boxes for opening files and addresses. msLog and msLogLineas
 * stamp each line through msLineaLog with the runtime clock's current moment, and pass a text
 * starting with "Buffer: " through FormatearBuffer before it reaches the model. CargarClaveAcceso
 * relies on DesplazarTexto to read a password stored shifted, then rewrites the setting.
 */
#include "shell/mdoMain.h"

#include "runtime/Ansi.h"
#include "runtime/Causas.h"
#include "runtime/Clock.h"
#include "runtime/Dialogs.h"
#include "runtime/ProgramFolder.h"
#include "runtime/Settings.h"
#include "runtime/ShellOpen.h"
#include "runtime/automation.h"
#include "runtime/db.h"
#include "shell/LogModel.h"
#include "shell/Secrets.h"

#include <QFileInfo>
#include <QLocale>

#include <limits>
#include <stdexcept>

namespace {
// How far DesplazarTexto moves each code: storing adds it, reading subtracts it, so 'A' (65) is
// stored as code 75.
constexpr int kDesplazamiento = 10;
}

db::Connection &cnBaseDatos()
{
    // A function-local static: built on the first call, and every later caller gets the same
    // connection.
    static db::Connection connection;
    return connection;
}

void CargarClaveAcceso()
{
    const QString tr = QStringLiteral("Tr");
    const QString pwc = runtime::Settings::get(tr, QStringLiteral("pwc"));
    // Nothing stored means no password is set, so sClaveAcceso takes the marker.
    if (pwc.isEmpty()) {
        sClaveAcceso = QString::fromLatin1(kSinClaveAcceso);
    } else if (AccessPassword::isHash(pwc)) {
        sClaveAcceso = pwc;
    } else {
        // Any other value is taken as a shifted password and read only once. A shifted marker
        // clears the setting, and anything else is replaced by its hash. When the shift or the
        // hash throws, sClaveAcceso keeps its value and the setting is left as it was.
        try {
            const QString plain = DesplazarTexto(pwc, false);
            if (plain == QLatin1String(kSinClaveAcceso)) {
                sClaveAcceso = plain;
                runtime::Settings::set(tr, QStringLiteral("pwc"), QString());
            } else {
                sClaveAcceso = AccessPassword::hash(plain);
                runtime::Settings::set(tr, QStringLiteral("pwc"), sClaveAcceso);
            }
        } catch (const std::exception &) {
        }
    }
}

QString DesplazarTexto(const QString &text, bool subir)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // Each character goes through its single-byte code: 'z' (122) shifted up gives 132, while
        // a code of 5 shifted down gives -5 and throws.
        const int code = Ansi::code(c) + (subir ? kDesplazamiento : -kDesplazamiento);
        if (code < 0 || code > 255)
            throw std::invalid_argument("DesplazarTexto: invalid procedure call or argument");
        out.append(Ansi::fromCode(code));
    }
    return out;
}

namespace {

// The user asked for it: a desktop without a program for it (or a missing file) is said so.
void abrirOAvisar(const QString &target)
{
    // A false result means nothing opened the target, so the user is told.
    if (runtime::shellOpen(target))
        return;
    runtime::MsgBox(QStringLiteral("No se ha podido abrir ") + target + QStringLiteral("\r\n\r\n") +
                        QStringLiteral("No hay ningún programa en este equipo que pueda abrirlo."),
                    runtime::Icon::Exclamation);
}

} // namespace

void msAbrirURL(const QString &address)
{
    // An empty address does nothing and shows no box.
    if (address.isEmpty())
        return;
    abrirOAvisar(address);
}

QString FormatearBuffer(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const int code = Ansi::code(c);
        // Printable ASCII is kept and any other code is written as its number in angle brackets,
        // so a CR shows as "<13>" in the log.
        if (code < 32 || code > 127)
            out += QLatin1Char('<') + QString::number(code) + QLatin1Char('>');
        else
            out += c;
    }
    return out;
}

QString fechaCorta(const QDate &date)
{
    // The formats are fixed, so the machine's locale does not change them.
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}

QString horaLarga(const QTime &time)
{
    return time.toString(QStringLiteral("HH:mm:ss"));
}

QString fechaGeneral(const QDateTime &when)
{
    QString stamp = fechaCorta(when.date());
    // A moment at exactly midnight converts to text without its time part.
    if (when.time() != QTime(0, 0))
        stamp += QLatin1Char(' ') + horaLarga(when.time());
    return stamp;
}

QString msLineaLog(const QDateTime &when, const QString &text)
{
    // A line reads "dd/MM/yyyy HH:mm:ss - text", or has the date alone when the moment is exactly
    // midnight.
    return fechaGeneral(when) + QStringLiteral(" - ") + text;
}

LogModel &logModel()
{
    static LogModel model;
    return model;
}

void msLog(const QString &text)
{
    // Only a text beginning with "Buffer: " is reformatted; its prefix is printable and stays as
    // it is.
    const QString body = text.startsWith(QLatin1String("Buffer: ")) ? FormatearBuffer(text) : text;
    logModel().append(msLineaLog(runtime::Clock::instance().now(), body));
}

QString CausaDelError()
{
    try {
        // Rethrows the exception being handled so it can be sorted by type, which is why this must
        // only be called inside a catch block.
        throw;
    } catch (const Secrets::KeyError &e) {
        // The key's failures are the program's own, written for the user.
        return e.text();
    } catch (...) {
        return runtime::causaDeExcepcion(std::current_exception());
    }
}

void msLogLineas(const QStringList &texts)
{
    // An empty list appends nothing and does not read the clock.
    if (texts.isEmpty())
        return;
    // One moment for all of them: they are written at once.
    const QString stamp = msLineaLog(runtime::Clock::instance().now(), QString());
    QStringList lines;
    lines.reserve(texts.size());
    for (const QString &text : texts)
        lines << stamp +
                     (text.startsWith(QLatin1String("Buffer: ")) ? FormatearBuffer(text) : text);
    logModel().append(lines);
}

void AvisoBaseDatosNoValida(QWidget *owner)
{
    runtime::MsgBox(QStringLiteral("La Base de Datos Seleccionada no es válida\r\nPor favor "
                                   "seleccione la Base de Datos correcta de Corvane Dadovezo"),
                    runtime::Icon::Critical, runtime::Buttons::OK, {}, 1, owner);
}

qint16 CuentaPrincipal()
{
    try {
        // The value is null when no row is marked principal or when its canal is null.
        const QVariant v =
            cnBaseDatos().scalar(QStringLiteral("select canal from canales where principal=1"));
        if (v.isNull())
            return 0;
        // A number that does not fit the 16-bit result is an overflow, and any error gives 0.
        bool ok = false;
        const qlonglong canal = v.toLongLong(&ok);
        // The value must fit qint16: 40000 is above 32767 and gives 0, just as text that is not a
        // number does.
        if (!ok || canal < std::numeric_limits<qint16>::min() ||
            canal > std::numeric_limits<qint16>::max())
            return 0;
        return qint16(canal);
    } catch (const db::Error &) {
        return 0;
    }
}

db::Recordset FilaCuentaPrincipal()
{
    // Nothing is caught here, so a db::Error goes to the caller.
    return cnBaseDatos().query(QStringLiteral("select * from canales where principal=1"));
}

QString VersionPrograma()
{
    return QStringLiteral("%1.%2.%3")
        .arg(CVM_VERSION_MAJOR)
        .arg(CVM_VERSION_MINOR)
        .arg(CVM_VERSION_PATCH);
}

void msAyuda()
{
    const QString ayuda = runtime::programFolder() + QStringLiteral("/Corvane Dadovezo.chm");
    // A missing help file shows a box with its full path, and no open is attempted.
    if (!QFileInfo::exists(ayuda)) {
        runtime::MsgBox(QStringLiteral("No se encuentra el fichero de ayuda ") + ayuda,
                        runtime::Icon::Exclamation);
        return;
    }
    abrirOAvisar(ayuda);
}
