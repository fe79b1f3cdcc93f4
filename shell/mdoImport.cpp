#include "shell/mdoImport.h"

#include "shell/AppEvents.h"

#include "addressbook/Agenda.h"
#include "runtime/Ansi.h"
#include "runtime/Clock.h"
#include "runtime/Dialogs.h"
#include "runtime/ProgramFolder.h"
#include "runtime/Settings.h"
#include "runtime/db.h"
#include "sending/Numeros.h"
#include "shell/RutinaCorta.h"
#include "shell/Rutinas.h"
#include "shell/TablasEstado.h"
#include "shell/ValoresTexto.h"
#include "shell/mdoMain.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <cerrno>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint16 kSinLista = -1;

QString clase(bool soloContactos)
{
    return soloContactos ? QStringLiteral("Contactos") : QStringLiteral("Dadovezo");
}

// What one pass over a file tells before its lines are read.
struct Analisis
{
    bool utf8 = true;   // all of it is well-formed UTF-8
    bool hayCR = false; // a CR ends its lines; a LF alone is then part of a text
    bool bom = false;   // it starts with a UTF-8 byte-order mark
    QByteArray sha1;
};

// Files written on Linux are usually UTF-8; the program's own exchange files are Windows-1252.
// A file is taken as UTF-8 only when all of it is well-formed UTF-8.
Analisis analizar(QFile &file)
{
    Analisis a;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    int pendientes = 0; // continuation bytes still expected
    unsigned minimo = 0, valor = 0;
    bool primero = true;
    for (;;) {
        const QByteArray bloque = file.read(64 * 1024);
        if (bloque.isEmpty())
            break;
        hash.addData(bloque);
        if (primero)
            a.bom = bloque.startsWith("\xEF\xBB\xBF");
        primero = false;
        if (!a.hayCR)
            a.hayCR = bloque.contains('\r');
        for (qsizetype i = 0; a.utf8 && i < bloque.size(); ++i) {
            const auto b = static_cast<unsigned char>(bloque.at(i));
            if (pendientes > 0) {
                if ((b & 0xC0) != 0x80) {
                    a.utf8 = false;
                    break;
                }
                valor = (valor << 6) | (b & 0x3F);
                if (--pendientes == 0 &&
                    (valor < minimo || valor > 0x10FFFF || (valor >= 0xD800 && valor <= 0xDFFF)))
                    a.utf8 = false;
            } else if (b >= 0x80) {
                if ((b & 0xE0) == 0xC0) {
                    pendientes = 1, minimo = 0x80, valor = b & 0x1F;
                } else if ((b & 0xF0) == 0xE0) {
                    pendientes = 2, minimo = 0x800, valor = b & 0x0F;
                } else if ((b & 0xF8) == 0xF0) {
                    pendientes = 3, minimo = 0x10000, valor = b & 0x07;
                } else {
                    a.utf8 = false;
                }
            }
        }
    }
    a.utf8 = a.utf8 && pendientes == 0;
    a.sha1 = hash.result().toHex();
    file.seek(0);
    return a;
}

// Reads a file line by line without holding more than a block and the current line. A line ends
// at CR or CR LF; in a file without any CR (written on Linux) at LF. Empty lines are not
// returned. Each byte is looked at once, however long the line.
class LectorLineas
{
public:
    LectorLineas(QFile &file, const Analisis &a) : m_file(file), m_finLF(!a.hayCR)
    {
        if (a.bom)
            m_file.read(3);
    }

    bool siguiente(QByteArray &linea)
    {
        for (;;) {
            for (; m_scan < m_buffer.size(); ++m_scan) {
                const char c = m_buffer.at(m_scan);
                if (m_saltarLF) {
                    m_saltarLF = false;
                    if (c == '\n') {
                        m_pos = m_scan + 1;
                        continue;
                    }
                }
                if (c != '\r' && !(m_finLF && c == '\n'))
                    continue;
                const qsizetype inicio = m_pos;
                m_pos = m_scan + 1;
                m_saltarLF = c == '\r';
                if (vacia(inicio, m_scan))
                    continue;
                linea = m_buffer.mid(inicio, m_scan - inicio);
                ++m_scan;
                return true;
            }
            m_buffer.remove(0, m_pos);
            m_scan -= m_pos;
            m_pos = 0;
            if (m_fin) {
                const bool hay = !vacia(0, m_buffer.size());
                linea = m_buffer;
                m_buffer.clear();
                m_scan = 0;
                return hay;
            }
            const QByteArray bloque = m_file.read(kBloque);
            if (bloque.isEmpty())
                m_fin = true;
            else
                m_buffer.append(bloque);
        }
    }

private:
    // A stray LF between two line ends in a Windows file makes no line of its own.
    bool vacia(qsizetype desde, qsizetype hasta) const
    {
        for (qsizetype i = desde; i < hasta; ++i) {
            if (m_buffer.at(i) != '\n')
                return false;
        }
        return true;
    }

    static constexpr qint64 kBloque = 64 * 1024;
    QFile &m_file;
    const bool m_finLF;
    QByteArray m_buffer;
    qsizetype m_pos = 0;  // start of the current line
    qsizetype m_scan = 0; // first byte not looked at yet
    bool m_saltarLF = false;
    bool m_fin = false;
};

// Splits one line at ";" into at most three fields; the last keeps any further ";".
QStringList campos(const QString &linea)
{
    const qsizetype a = linea.indexOf(QLatin1Char(';'));
    if (a < 0)
        return {linea};
    const qsizetype b = linea.indexOf(QLatin1Char(';'), a + 1);
    if (b < 0)
        return {linea.left(a), linea.mid(a + 1)};
    return {linea.left(a), linea.mid(a + 1, b - a - 1), linea.mid(b + 1)};
}

// A list the import is to create: its number and name, decided before the import's
// transaction, so that the refusal's message box never waits inside one.
struct ListaNueva
{
    qint64 numero = 0;
    QString nombre;
};

// Nothing when refused. The name is handed back (the default one when empty).
std::optional<ListaNueva> planearLista(QString &nombre)
{
    const agenda::NuevaLista nueva = agenda::SiguienteLista(cnBaseDatos(), true);
    if (nombre.isEmpty())
        nombre = nueva.primera ? QStringLiteral("Lista de Contactos Importada Nº 0")
                               : QStringLiteral("Lista de Contactos Importada Nº") +
                                     QString::number(nueva.numero);
    if (!nueva.rechazo.isEmpty()) {
        runtime::MsgBox(nueva.rechazo, runtime::Icon::Critical);
        return std::nullopt;
    }
    return ListaNueva{nueva.numero, nombre};
}

void crearLista(const ListaNueva &lista)
{
    cnBaseDatos().execute(QStringLiteral("Insert into Grupos (Grupo, Nombre) values (?, ?)"),
                          {lista.numero, lista.nombre});
}

// An insert the rules may refuse (a contact or a membership that exists): false. Any other
// failure (a busy, locked or full database) throws, and the whole import is undone.
bool insertar(const QString &sql, const QVariantList &params)
{
    try {
        cnBaseDatos().execute(sql, params);
        return true;
    } catch (const db::Error &e) {
        if (e.kind() != db::ErrorKind::Constraint)
            throw;
        return false;
    }
}

// One import under way: its log lines wait until its rows are stored.
struct Importacion
{
    QStringList log;
    QHash<qint64, bool> cuentas; // account number -> exists
    qint16 lista = kSinLista;
    bool soloContactos = false;
    bool agregarContactos = false;

    bool existeCuenta(qint64 canal)
    {
        const auto it = cuentas.constFind(canal);
        if (it != cuentas.constEnd())
            return *it;
        const bool existe =
            cnBaseDatos()
                .scalar(QStringLiteral("Select count(*) from canales where canal = ?"), {canal})
                .toLongLong() > 0;
        cuentas.insert(canal, existe);
        return existe;
    }
};

bool importarLinea(Importacion &imp, const QString &campoCanal, const QString &campoNumero,
                   const QString &campoTexto)
{
    db::Connection &cn = cnBaseDatos();
    const QString cuenta = campoCanal.trimmed();
    QString numero = campoNumero.trimmed();
    QString texto = campoTexto.trimmed();

    // As the program has always accepted it: "3", " 3", "1,5".
    const std::optional<double> canal = valorNumerico(cuenta);
    if (!canal) {
        imp.log << QStringLiteral("Error en el formato de la Cuenta, no es numerico");
        return false;
    }
    if (*canal > 255) {
        imp.log << QStringLiteral("Error en el formato de la Cuenta, Valor superior a 255");
        return false;
    }
    // A decimal account is kept as typed: no account has it.
    const bool entera = *canal == std::floor(*canal);
    if (!entera || !imp.existeCuenta(qint64(*canal))) {
        imp.log << QStringLiteral(
                       "Error en Campo Cuenta, No existe una Cuenta definida con el codigo ") +
                       cuenta;
        return false;
    }
    const qint64 nCanal = qint64(*canal);

    const Numeros::Destino destino = Numeros::leerDestino(numero);
    numero = destino.numero;
    // A file of Spanish numbers is meant for mobiles (those of 6 and 7, and the test numbers
    // that never leave the platform); other countries' numbers go whatever their length.
    const bool movil = !numero.startsWith(QLatin1String("0034")) ||
                       (numero.size() == 13 &&
                        (numero.at(4) == QLatin1Char('6') || numero.at(4) == QLatin1Char('7') ||
                         Numeros::esNumeroPrueba(numero)));
    if (!destino.valido() || !movil) {
        imp.log << QStringLiteral("ERROR en número de movil para el Destino : ") + numero;
        return false;
    }

    bool resultado = false;
    if (!imp.soloContactos) {
        const bool ok =
            insertar(QStringLiteral("Insert Into envios (Registro,Canal,Abonado,Mensaje,"
                                    "intento) values (?,?,?,?,2)"),
                     {runtime::Clock::instance().now(), nCanal, numero, texto});
        imp.log << (ok ? QStringLiteral("Mensaje Importado para el Destino : ")
                       : QStringLiteral("Mensaje NO Importado para el Destino : ")) +
                       numero + QStringLiteral(", Texto: ") + texto;
        resultado = ok;
        // The text of a message line is no name: the contact is named by its number.
        texto = numero;
    }

    if (imp.agregarContactos) {
        // The pickers hand recipients over as names joined by ";": a name holding one would
        // stand for other contacts, so such a line brings nobody into the book.
        if (texto.contains(QLatin1Char(';'))) {
            imp.log << QStringLiteral("ERROR: Contacto: ") + texto +
                           QStringLiteral(" NO Importado, el Nombre de Contacto contiene el "
                                          "caracter [;] y no esta permitido, Número: ") +
                           numero;
            return false;
        }
        QString nombre = texto.isEmpty() ? numero : texto;
        const QString sqlContacto = QStringLiteral(
            "Insert Into Abonados (Canal,Codigo,alias,Comentario) values (?,?,?,'')");
        bool ok = insertar(sqlContacto, {nCanal, numero, nombre});
        // A number in the book already refuses the renamed contact as well, and the name
        // lookups read every contact: only a contact refused for its name (in a database that
        // keeps names unique) is renamed.
        if (!ok &&
            cn.scalar(QStringLiteral("Select count(*) from Abonados where Codigo = ?"), {numero})
                    .toLongLong() == 0) {
            if (!texto.isEmpty() &&
                cn.scalar(QStringLiteral("Select count(*) from Abonados where UCASE(alias) = "
                                         "UCASE(?)"),
                          {nombre})
                        .toLongLong() > 0) {
                // The name is a prefix as it stands: its own "%" and "_" match only themselves.
                const qint64 parecidos =
                    cn.scalar(QStringLiteral("Select count(*) from Abonados where UCASE(alias) "
                                             "like UCASE(?) escape '\\'"),
                              {db::likeLiteral(nombre) + QStringLiteral("_%")})
                        .toLongLong();
                nombre += QLatin1Char('_') + QString::number(parecidos + 1);
            }
            ok = insertar(sqlContacto, {nCanal, numero, nombre});
        }
        imp.log << (ok ? QStringLiteral("Contacto: ") : QStringLiteral("ERROR: Contacto: ")) +
                       texto +
                       (ok ? QStringLiteral(" Importado, Número: ")
                           : QStringLiteral(" NO Importado, Número: ")) +
                       numero;
        if (imp.lista != kSinLista &&
            insertar(QStringLiteral("Insert into AboGrup (Abonado,Grupo) Values(?,?)"),
                     {numero, imp.lista})) {
            imp.log << QStringLiteral("Contacto: ") + texto + QStringLiteral(" Añadido a lista: ") +
                           QStringLiteral("%1").arg(int(imp.lista), 3, 10, QLatin1Char('0'));
        }
        resultado = ok;
    }
    return resultado;
}

// An exchange file's identity: a file written again, even with the same lines, is another.
QString huella(const QFileInfo &origen, const QByteArray &sha1)
{
    return QString::number(origen.size()) + QLatin1Char(':') +
           QString::number(origen.lastModified().toMSecsSinceEpoch()) + QLatin1Char(':') +
           QString::fromLatin1(sha1);
}

QByteArray sha1De(const QString &ruta)
{
    QFile f(ruta);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f))
        return {};
    return hash.result().toHex();
}

// Working copies an import is reading now; no other import may take them for leftovers.
QSet<QString> &copiasEnUso()
{
    static QSet<QString> enUso;
    return enUso;
}

// A working copy stays open and locked while its import reads it: another program that works in
// this folder (on another database) sees that it is no leftover. Lock-free file systems make this
// a hint only; the names alone keep the copies apart.
bool bloquearCopia(QFile &copia)
{
    struct flock l = {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    return ::fcntl(copia.handle(), F_OFD_SETLK, &l) == 0;
}

bool copiaEnUso(const QString &copia)
{
    if (copiasEnUso().contains(copia))
        return true;
    const int fd = ::open(QFile::encodeName(copia).constData(), O_RDONLY | O_CLOEXEC);
    // One that cannot even be looked at (another user's) is left to its owner's program.
    if (fd < 0)
        return errno != ENOENT;
    struct flock l = {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    const bool bloqueada = ::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
    ::close(fd);
    return bloqueada;
}

bool borrarCopia(const QString &copia)
{
    QFile::setPermissions(copia, QFile::ReadOwner | QFile::WriteOwner);
    return QFile::remove(copia);
}

// What an automatic import left behind when it was stopped: the files of imports whose lines
// are stored go now, and so do working copies no import is reading. False when this exchange
// file was imported already but cannot be removed: it is not imported again.
bool recuperarImportaciones(const QString &ruta)
{
    db::Connection &cn = cnBaseDatos();
    AsegurarTablasEstado(cn);
    const QString origenBuscado = QFileInfo(ruta).absoluteFilePath();
    const QString carpeta = runtime::writableProgramFolder();
    bool importado = false;
    bool enDisco = false;
    const db::Recordset hechas =
        cn.query(QStringLiteral("select Copia, Origen, Huella from Importaciones"));
    for (const QVariantList &fila : hechas.rows()) {
        const QString copia = carpeta + QLatin1Char('/') + fila.at(0).toString();
        const QString origen = fila.at(1).toString();
        if (QFileInfo::exists(copia) && !copiaEnUso(copia))
            borrarCopia(copia);
        const QFileInfo info(origen);
        if (info.isFile() && huella(info, sha1De(origen)) == fila.at(2).toString()) {
            // A stopped run may have left its lines where a power cut still undoes them.
            if (!enDisco) {
                cn.syncToDisk();
                enDisco = true;
            }
            QFile f(origen);
            if (!f.remove()) {
                if (origen == origenBuscado) {
                    msLog(QStringLiteral("El fichero ") + origen +
                          QStringLiteral(" ya se importó y no se puede borrar :: ") +
                          f.errorString());
                    importado = true;
                }
                continue;
            }
        }
        cn.execute(QStringLiteral("delete from Importaciones where Copia = ?"), {fila.at(0)});
    }
    // Older versions named their copies by the second alone.
    static const QRegularExpression nombreCopia(QStringLiteral(R"(^Import_\d{12}(_\d+)?\.txt$)"));
    const QStringList copias =
        QDir(carpeta).entryList({QStringLiteral("Import_*.txt")}, QDir::Files | QDir::Hidden);
    for (const QString &nombre : copias) {
        const QString copia = carpeta + QLatin1Char('/') + nombre;
        if (nombreCopia.match(nombre).hasMatch() &&
            QFileInfo(copia).absoluteFilePath() != origenBuscado && !copiaEnUso(copia))
            borrarCopia(copia);
    }
    return !importado;
}

struct Copia
{
    QString nombre;
    std::unique_ptr<QFile> fichero; // open and locked for as long as the import reads it
};

// The import's private working copy of a file, in the program folder: "Import_", the moment to
// the second and a number. Two imports may start in the same second: each creates a name that is
// not there yet, so neither takes, overwrites or removes the other's copy. The name, or why there
// is no copy.
std::optional<Copia> crearCopia(const QString &ruta, const QString &carpeta, QString &error)
{
    QFile fuente(ruta);
    if (!fuente.open(QIODevice::ReadOnly)) {
        error = fuente.errorString();
        return std::nullopt;
    }
    const QString raiz = QStringLiteral("Import_") +
                         runtime::Clock::instance().now().toString(QStringLiteral("yyMMddHHmmss")) +
                         QLatin1Char('_');
    for (int n = 1; n <= 1000; ++n) {
        const QString nombre = raiz + QString::number(n) + QStringLiteral(".txt");
        auto fichero = std::make_unique<QFile>(carpeta + QLatin1Char('/') + nombre);
        QFile &copia = *fichero;
        if (!copia.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                        QFile::ReadOwner | QFile::WriteOwner)) {
            if (QFileInfo::exists(copia.fileName()))
                continue;
            error = copia.errorString();
            return std::nullopt;
        }
        // A short write says only that the disk took less: what is left is written again,
        // which fails with the reason.
        auto escribir = [&copia](const QByteArray &bloque) {
            for (qint64 hecho = 0; hecho < bloque.size();) {
                const qint64 n = copia.write(bloque.constData() + hecho, bloque.size() - hecho);
                if (n <= 0)
                    return false;
                hecho += n;
            }
            return true;
        };
        bool entera = true;
        QByteArray bloque;
        while (entera && !(bloque = fuente.read(1 << 16)).isEmpty())
            entera = escribir(bloque);
        entera = entera && fuente.error() == QFileDevice::NoError && copia.flush();
        if (!entera) {
            error =
                fuente.error() != QFileDevice::NoError ? fuente.errorString() : copia.errorString();
            copia.close();
            borrarCopia(copia.fileName());
            return std::nullopt;
        }
        bloquearCopia(copia);
        return Copia{nombre, std::move(fichero)};
    }
    error = QStringLiteral("No queda ningún nombre libre para la copia en ") + carpeta;
    return std::nullopt;
}

// Where the automatic import records, in its own transaction, that a file's lines are stored.
struct Marca
{
    QString copia; // the working copy's name
    QString origen;
    QString huella;
};

enum class Lectura { SinLineas, Importado, Fallo };

Lectura importarFichero(const QString &rutaCopia, const QString &ruta, bool soloContactos,
                        QString &lista, bool agregarContactos, const std::optional<Marca> &marca)
{
    QFile file(rutaCopia);
    if (!file.open(QIODevice::ReadOnly)) {
        msLog(QStringLiteral("Error Abriendo fichero : ") + rutaCopia);
        return Lectura::Fallo;
    }
    db::Connection &cn = cnBaseDatos();
    Importacion imp;
    imp.soloContactos = soloContactos;
    imp.agregarContactos = agregarContactos;
    std::optional<ListaNueva> nueva;
    int lineas = 0;
    int importados = 0;
    try {
        // The list is the text read as a number ("4.0" is list 4), compared with the lists
        // there are; any other text names a new list.
        const std::optional<double> valorLista = valorNumerico(lista);
        const bool entera = valorLista && *valorLista == std::floor(*valorLista) &&
                            std::abs(*valorLista) <= std::numeric_limits<qint16>::max();
        imp.lista = entera ? qint16(*valorLista) : 0;
        if (agregarContactos && !(valorLista && *valorLista == -1)) {
            const bool existe =
                valorLista &&
                cn.scalar(QStringLiteral("Select count(*) from grupos where grupo = ?"),
                          {*valorLista})
                        .toLongLong() > 0;
            if (!existe) {
                imp.log << QStringLiteral("Creando Nueva lista de Contactos");
                QString nombre = lista;
                // A refused list gets no members rather than joining whatever list 0 holds.
                nueva = planearLista(nombre);
                imp.lista = nueva ? qint16(nueva->numero) : kSinLista;
                lista = nombre;
            }
        }

        const qint16 principal = CuentaPrincipal();
        const Analisis analisis = analizar(file);
        LectorLineas lector(file, analisis);
        if (marca)
            AsegurarTablasEstado(cn);
        // One transaction: every line of the file is stored, or none is.
        db::Transaction t(cn);
        if (nueva)
            crearLista(*nueva);
        QByteArray bruta;
        while (lector.siguiente(bruta)) {
            const QString linea = analisis.utf8 ? QString::fromUtf8(bruta) : Ansi::toUnicode(bruta);
            const QStringList f = campos(linea);
            bool ok = false;
            if (f.size() == 3)
                ok = importarLinea(imp, f.at(0), f.at(1), f.at(2));
            else if (f.size() == 2)
                ok = importarLinea(imp, QString::number(principal), f.at(0), f.at(1));
            else
                ok = importarLinea(imp, QString::number(principal), f.at(0), QString());
            ++lineas;
            if (ok)
                ++importados;
        }
        if (marca && lineas > 0)
            cn.execute(
                QStringLiteral("insert or replace into Importaciones (Copia, Origen, "
                               "Huella, Registro) values (?,?,?,?)"),
                {marca->copia, marca->origen, marca->huella, runtime::Clock::instance().now()});
        t.commit();
    } catch (const db::Error &e) {
        msLog(QStringLiteral("Error importando el fichero ") + ruta + QStringLiteral(" :: ") +
              e.description() + QStringLiteral(" (no se ha importado ninguna línea)"));
        return Lectura::Fallo;
    }
    file.close();
    msLogLineas(imp.log);
    msLog(QStringLiteral("Importados ") + QString::number(importados) + QLatin1Char(' ') +
          clase(soloContactos) + QStringLiteral(" de ") + QString::number(lineas));
    return lineas > 0 ? Lectura::Importado : Lectura::SinLineas;
}

} // namespace

AjustesImportacion LeerAjustesImportacion(bool contactos)
{
    AjustesImportacion a;
    const QString seccion = contactos ? QStringLiteral("ImportUser") : QStringLiteral("Import");
    a.ruta = runtime::Settings::get(seccion, QStringLiteral("Path"), QString());
    if (contactos) {
        // Contacts imported by hand always join the address book.
        a.lista = runtime::Settings::get(seccion, QStringLiteral("Lista"), QString());
        a.agregarContactos = true;
    } else {
        a.lista = runtime::Settings::get(seccion, QStringLiteral("Lista"), QStringLiteral("-1"));
        a.agregarContactos =
            valorBooleano(runtime::Settings::get(seccion, QStringLiteral("AddContactos"),
                                                 QStringLiteral("false")))
                .value_or(false);
    }
    return a;
}

void msImportar(const QString &ruta, bool soloContactos, bool borrarOrigen, const QString &lista,
                bool agregarContactos)
{
    if (ruta.isEmpty())
        return;
    // Said once the import is over, so that a window listing its rows again does not read
    // under it.
    bool guardado = false;
    const auto aviso = qScopeGuard([&guardado] {
        if (guardado)
            Q_EMIT AppEvents::instance().importStored();
    });
    const RutinaCorta enCurso(Rutina::Importacion);
    msLog(QStringLiteral("Preparando importacion de ") +
          (soloContactos ? QStringLiteral("Usuarios") : QStringLiteral("Dadovezo")));
    if (borrarOrigen) {
        try {
            if (!recuperarImportaciones(ruta))
                return;
        } catch (const db::Error &e) {
            // Without knowing what was stored, importing could store it twice.
            msLog(QStringLiteral("Error importando el fichero ") + ruta + QStringLiteral(" :: ") +
                  e.description() + QStringLiteral(" (no se ha importado ninguna línea)"));
            return;
        }
    }
    const QFileInfo origen(ruta);
    if (!origen.isFile()) {
        // The exchange file is there only while messages wait in it; a file the user chose is
        // gone.
        if (borrarOrigen)
            msLog(QStringLiteral("No existen ") + clase(soloContactos) +
                  QStringLiteral(" en el fichero ") + ruta);
        else
            msLog(QStringLiteral("No se encuentra el fichero ") + ruta);
        return;
    }
    const QString carpeta = runtime::writableProgramFolder();
    QString error;
    std::optional<Copia> creada = crearCopia(ruta, carpeta, error);
    if (!creada) {
        msLog(QStringLiteral("Error copiando fichero ") + ruta + QStringLiteral(" :: ") + error);
        return;
    }
    const QString nombreCopia = creada->nombre;
    const QString copia = carpeta + QLatin1Char('/') + nombreCopia;
    copiasEnUso().insert(copia);
    msLog(QStringLiteral("Importando ") + clase(soloContactos) + QStringLiteral(" del fichero ") +
          ruta);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    std::optional<Marca> marca;
    if (borrarOrigen)
        marca = Marca{nombreCopia, origen.absoluteFilePath(), huella(origen, sha1De(copia))};
    QString nombreLista = lista;
    const Lectura leido =
        importarFichero(copia, ruta, soloContactos, nombreLista, agregarContactos, marca);
    borrarCopia(copia);
    creada.reset();
    copiasEnUso().remove(copia);
    guardado = leido == Lectura::Importado;
    if (leido != Lectura::Importado || !borrarOrigen)
        return;
    try {
        // The source is the only other copy of the lines: they reach the disk before it goes.
        cnBaseDatos().syncToDisk();
    } catch (const db::Error &e) {
        msLog(QStringLiteral("No se puede borrar el fichero ") + ruta + QStringLiteral(" :: ") +
              e.description());
        return;
    }
    QFile fuente(ruta);
    if (!fuente.remove()) {
        // Its lines are stored and its mark stays: it is not imported again while it is there.
        msLog(QStringLiteral("No se puede borrar el fichero ") + ruta + QStringLiteral(" :: ") +
              fuente.errorString());
        return;
    }
    try {
        cnBaseDatos().execute(QStringLiteral("delete from Importaciones where Copia = ?"),
                              {nombreCopia});
    } catch (const db::Error &) {
        // The next automatic import finds the source gone and clears the mark.
    }
}

bool ImportarFichero(const QString &rutaCopia, bool soloContactos, QString &lista,
                     bool agregarContactos)
{
    return importarFichero(rutaCopia, rutaCopia, soloContactos, lista, agregarContactos,
                           std::nullopt) == Lectura::Importado;
}

bool ImportarLinea(const QVariant &canal, const QVariant &numero, const QVariant &texto,
                   qint16 lista, bool soloContactos, bool agregarContactos)
{
    Importacion imp;
    imp.lista = lista;
    imp.soloContactos = soloContactos;
    imp.agregarContactos = agregarContactos;
    bool ok = false;
    try {
        ok = importarLinea(imp, canal.toString(), numero.toString(), texto.toString());
    } catch (const db::Error &e) {
        imp.log << QStringLiteral("Error importando el Destino : ") + numero.toString() +
                       QStringLiteral(" :: ") + e.description();
    }
    msLogLineas(imp.log);
    return ok;
}

qint16 CrearListaImportacion(const QString &nombre)
{
    QString n = nombre;
    try {
        const std::optional<ListaNueva> lista = planearLista(n);
        if (!lista)
            return 0;
        crearLista(*lista);
        return qint16(lista->numero);
    } catch (const db::Error &e) {
        msLog(QStringLiteral("Error creando la lista de Contactos: ") + e.description());
        return 0;
    }
}
