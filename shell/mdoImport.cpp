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
#include "sending/Trabajador.h"
#include "shell/RutinaCorta.h"
#include "shell/Rutinas.h"
#include "shell/TablasEstado.h"
#include "shell/ValoresTexto.h"
#include "shell/mdoMain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include <cerrno>
#include <cmath>
#include <functional>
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

// An import that stored nothing, undone whole, and why.
void logNadaImportado(const QString &ruta, const QString &causa)
{
    msLog(QStringLiteral("Error importando el fichero ") + ruta + QStringLiteral(" :: ") + causa +
          QStringLiteral(" (no se ha importado ninguna línea)"));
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

// Nothing when refused: the refusal goes into `rechazo` when given, or is shown now. The name is
// handed back (the default one when empty).
std::optional<ListaNueva> planearLista(QString &nombre, QString *rechazo = nullptr)
{
    const agenda::NuevaLista nueva = agenda::SiguienteLista(cnBaseDatos(), true);
    if (nombre.isEmpty())
        nombre = nueva.primera ? QStringLiteral("Lista de Contactos Importada Nº 0")
                               : QStringLiteral("Lista de Contactos Importada Nº") +
                                     QString::number(nueva.numero);
    if (!nueva.rechazo.isEmpty()) {
        if (rechazo)
            *rechazo = nueva.rechazo;
        else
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

// One file's lines stored in one transaction, a slice at a time: every line of the file is
// stored, or none is. Between slices the event loop runs; the transaction stays open.
class LecturaFichero
{
public:
    LecturaFichero(const QString &rutaCopia, const QString &ruta, bool soloContactos,
                   const QString &lista, bool agregarContactos, std::optional<Marca> marca)
        : m_file(rutaCopia), m_ruta(ruta), m_lista(lista), m_marca(std::move(marca))
    {
        m_imp.soloContactos = soloContactos;
        m_imp.agregarContactos = agregarContactos;
    }

    // Opens the file and the transaction; false (said in the log) when the import cannot go on.
    bool abrir()
    {
        if (!m_file.open(QIODevice::ReadOnly)) {
            msLog(QStringLiteral("Error Abriendo fichero : ") + m_file.fileName());
            return fallar();
        }
        db::Connection &cn = cnBaseDatos();
        try {
            // The list is the text read as a number ("4.0" is list 4), compared with the lists
            // there are; any other text names a new list.
            const std::optional<double> valorLista = valorNumerico(m_lista);
            const bool entera = valorLista && *valorLista == std::floor(*valorLista) &&
                                std::abs(*valorLista) <= std::numeric_limits<qint16>::max();
            m_imp.lista = entera ? qint16(*valorLista) : 0;
            if (m_imp.agregarContactos && !(valorLista && *valorLista == -1)) {
                const bool existe =
                    valorLista &&
                    cn.scalar(QStringLiteral("Select count(*) from grupos where grupo = ?"),
                              {*valorLista})
                            .toLongLong() > 0;
                if (!existe) {
                    m_imp.log << QStringLiteral("Creando Nueva lista de Contactos");
                    QString nombre = m_lista;
                    // A refused list gets no members rather than joining whatever list 0 holds;
                    // the refusal is said once the import is over.
                    m_nueva = planearLista(nombre, &m_aviso);
                    m_imp.lista = m_nueva ? qint16(m_nueva->numero) : kSinLista;
                    m_lista = nombre;
                }
            }

            m_principal = QString::number(CuentaPrincipal());
            m_analisis = analizar(m_file);
            m_lector.emplace(m_file, m_analisis);
            if (m_marca)
                AsegurarTablasEstado(cn);
            m_transaccion.emplace(cn);
            if (m_nueva)
                crearLista(*m_nueva);
        } catch (const db::Error &e) {
            return fallar(e.description());
        }
        return true;
    }

    // Stores lines until the file is over or `ms` milliseconds have gone (none: to the end);
    // true while lines are left. At the end the lines are committed and said in the log, or the
    // whole file is undone and its failure said.
    bool tramo(std::optional<qint64> ms)
    {
        QElapsedTimer reloj;
        reloj.start();
        try {
            QByteArray bruta;
            while (!ms || reloj.elapsed() < *ms) {
                if (!m_lector->siguiente(bruta)) {
                    marcar();
                    return false;
                }
                const QString linea =
                    m_analisis.utf8 ? QString::fromUtf8(bruta) : Ansi::toUnicode(bruta);
                const QStringList f = campos(linea);
                bool ok = false;
                if (f.size() == 3)
                    ok = importarLinea(m_imp, f.at(0), f.at(1), f.at(2));
                else if (f.size() == 2)
                    ok = importarLinea(m_imp, m_principal, f.at(0), f.at(1));
                else
                    ok = importarLinea(m_imp, m_principal, f.at(0), QString());
                ++m_lineas;
                if (ok)
                    ++m_importados;
            }
        } catch (const db::Error &e) {
            fallar(e.description());
            return false;
        }
        return true;
    }

    Lectura resultado() const { return m_resultado; }
    const QString &lista() const { return m_lista; }
    // A box for the user once the import is over (a new list refused), or nothing.
    const QString &aviso() const { return m_aviso; }

    // Its lines all read: the commit makes them the database's. On this thread, or (the step
    // that takes long, with the log's copy into the file) on a worker; then confirmada() here.
    void confirmar() { m_transaccion->commit(); }
    // The connection stays open under it: no other database is chosen while a routine runs.
    // Its statements are not used, and its failure is said as every other of the database's.
    std::function<void()> pasoConfirmar() const
    {
        return [&cn = cnBaseDatos()] { cn.executeScript(QStringLiteral("COMMIT")); };
    }
    // Committed: what the import did goes to the log, `porTurno` lines at a time (all of them
    // with none), and last the count.
    void confirmada()
    {
        // Committed already: nothing is left to undo.
        m_transaccion.reset();
        m_file.close();
        m_resultado = m_lineas > 0 ? Lectura::Importado : Lectura::SinLineas;
    }
    bool logTramo(std::optional<qsizetype> porTurno)
    {
        const qsizetype n = porTurno ? qMin(*porTurno, m_imp.log.size() - m_logHecho)
                                     : m_imp.log.size() - m_logHecho;
        if (n > 0) {
            msLogLineas(m_imp.log.mid(m_logHecho, n));
            m_logHecho += n;
        }
        if (m_logHecho < m_imp.log.size())
            return true;
        m_imp.log.clear();
        m_logHecho = 0;
        msLog(QStringLiteral("Importados ") + QString::number(m_importados) + QLatin1Char(' ') +
              clase(m_imp.soloContactos) + QStringLiteral(" de ") + QString::number(m_lineas));
        return false;
    }
    // The commit failed: nothing is stored.
    void noConfirmada(const QString &causa) { fallar(causa); }
    // Its lines all read and its transaction open: it waits for its commit.
    bool leida() const { return m_transaccion.has_value(); }

private:
    void marcar()
    {
        if (m_marca && m_lineas > 0)
            cnBaseDatos().execute(
                QStringLiteral("insert or replace into Importaciones (Copia, Origen, "
                               "Huella, Registro) values (?,?,?,?)"),
                {m_marca->copia, m_marca->origen, m_marca->huella,
                 runtime::Clock::instance().now()});
    }

    bool fallar(const QString &causa = {})
    {
        // Undone before the log line, so that what the line says is so when it shows.
        m_transaccion.reset();
        m_file.close();
        if (!causa.isNull())
            logNadaImportado(m_ruta, causa);
        m_resultado = Lectura::Fallo;
        return false;
    }

    QFile m_file;
    QString m_ruta;
    QString m_lista;
    std::optional<Marca> m_marca;
    Importacion m_imp;
    std::optional<ListaNueva> m_nueva;
    QString m_aviso;
    QString m_principal;
    Analisis m_analisis;
    std::optional<LectorLineas> m_lector;
    std::optional<db::Transaction> m_transaccion;
    int m_lineas = 0;
    int m_importados = 0;
    qsizetype m_logHecho = 0;
    Lectura m_resultado = Lectura::Fallo;
};

// The job that runs now, if any.
TareaImportacion *importacionActual = nullptr;

// How long one slice of lines keeps the event loop: well under what a user notices.
constexpr qint64 kTramoMs = 10;
// How many of its log lines an import adds in one turn of the event loop.
constexpr qsizetype kLogPorTurno = 2000;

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

struct TareaImportacion::Datos
{
    QString ruta;
    bool soloContactos = false;
    bool borrarOrigen = false;
    QString lista;
    bool agregarContactos = false;

    std::optional<RutinaCorta> enCurso;
    QString nombreCopia;
    QString copia;
    std::optional<Copia> creada;
    std::optional<LecturaFichero> lectura;
    Trabajador trabajador;
    bool guardado = false;
    bool terminado = false;
};

TareaImportacion::TareaImportacion(const QString &ruta, bool soloContactos, bool borrarOrigen,
                                   const QString &lista, bool agregarContactos)
    : d(std::make_unique<Datos>())
{
    d->ruta = ruta;
    d->soloContactos = soloContactos;
    d->borrarOrigen = borrarOrigen;
    d->lista = lista;
    d->agregarContactos = agregarContactos;
    // The gate closes as the job is made: nothing else starts between this and its first phase.
    d->enCurso.emplace(soloContactos ? Rutina::ImportacionContactos : Rutina::Importacion);
    importacionActual = this;
}

TareaImportacion::~TareaImportacion()
{
    if (importacionActual == this)
        importacionActual = nullptr;
    // Only a program that ends under the import gets here with it running: its commit is waited
    // for, or its transaction undone, and its working copy goes.
    d->trabajador.esperar();
    d->lectura.reset();
    soltarCopia();
}

TareaImportacion *TareaImportacion::actual()
{
    return importacionActual;
}

bool TareaImportacion::guardado() const
{
    return d->guardado;
}

void TareaImportacion::start()
{
    QTimer::singleShot(0, this, &TareaImportacion::preparar);
}

void TareaImportacion::soltarCopia()
{
    if (d->copia.isEmpty())
        return;
    borrarCopia(d->copia);
    d->creada.reset();
    copiasEnUso().remove(d->copia);
    d->copia.clear();
}

void TareaImportacion::preparar()
{
    try {
        msLog(QStringLiteral("Preparando importacion de ") +
              (d->soloContactos ? QStringLiteral("Usuarios") : QStringLiteral("Dadovezo")));
        if (d->borrarOrigen) {
            try {
                if (!recuperarImportaciones(d->ruta))
                    return terminar();
            } catch (const db::Error &e) {
                // Without knowing what was stored, importing could store it twice.
                logNadaImportado(d->ruta, e.description());
                return terminar();
            }
        }
        const QFileInfo origen(d->ruta);
        if (!origen.isFile()) {
            // The exchange file is there only while messages wait in it; a file the user chose
            // is gone.
            if (d->borrarOrigen)
                msLog(QStringLiteral("No existen ") + clase(d->soloContactos) +
                      QStringLiteral(" en el fichero ") + d->ruta);
            else
                msLog(QStringLiteral("No se encuentra el fichero ") + d->ruta);
            return terminar();
        }
        const QString carpeta = runtime::writableProgramFolder();
        QString error;
        d->creada = crearCopia(d->ruta, carpeta, error);
        if (!d->creada) {
            msLog(QStringLiteral("Error copiando fichero ") + d->ruta + QStringLiteral(" :: ") +
                  error);
            return terminar();
        }
        d->nombreCopia = d->creada->nombre;
        d->copia = carpeta + QLatin1Char('/') + d->nombreCopia;
        copiasEnUso().insert(d->copia);
        msLog(QStringLiteral("Importando ") + clase(d->soloContactos) +
              QStringLiteral(" del fichero ") + d->ruta);
        std::optional<Marca> marca;
        if (d->borrarOrigen)
            marca =
                Marca{d->nombreCopia, origen.absoluteFilePath(), huella(origen, sha1De(d->copia))};
        d->lectura.emplace(d->copia, d->ruta, d->soloContactos, d->lista, d->agregarContactos,
                           std::move(marca));
    } catch (...) {
        return fallar();
    }
    QTimer::singleShot(0, this, &TareaImportacion::abrir);
}

void TareaImportacion::abrir()
{
    try {
        if (!d->lectura->abrir())
            return leido();
    } catch (...) {
        return fallar();
    }
    QTimer::singleShot(0, this, &TareaImportacion::tramo);
}

void TareaImportacion::tramo()
{
    try {
        if (d->lectura->tramo(kTramoMs)) {
            QTimer::singleShot(0, this, &TareaImportacion::tramo);
            return;
        }
        if (d->lectura->leida()) {
            // The commit, with the copy of the log into the file that follows one this large,
            // runs on a worker: the event loop goes on meanwhile.
            d->trabajador.empezar(this, d->lectura->pasoConfirmar(), &TareaImportacion::confirmada);
            return;
        }
    } catch (...) {
        return fallar();
    }
    leido();
}

void TareaImportacion::confirmada()
{
    try {
        try {
            d->trabajador.recoger();
        } catch (const db::Error &e) {
            d->lectura->noConfirmada(e.description());
            return leido();
        }
        d->lectura->confirmada();
    } catch (...) {
        return fallar();
    }
    logTramo();
}

void TareaImportacion::logTramo()
{
    try {
        if (d->lectura->logTramo(kLogPorTurno)) {
            QTimer::singleShot(0, this, &TareaImportacion::logTramo);
            return;
        }
    } catch (...) {
        return fallar();
    }
    leido();
}

void TareaImportacion::leido()
{
    soltarCopia();
    const Lectura leido = d->lectura->resultado();
    d->guardado = leido == Lectura::Importado;
    if (leido != Lectura::Importado || !d->borrarOrigen)
        return terminar();
    try {
        // The source is the only other copy of the lines: they reach the disk before it goes.
        cnBaseDatos().syncToDisk();
    } catch (const db::Error &e) {
        msLog(QStringLiteral("No se puede borrar el fichero ") + d->ruta + QStringLiteral(" :: ") +
              e.description());
        return terminar();
    }
    QFile fuente(d->ruta);
    if (!fuente.remove()) {
        // Its lines are stored and its mark stays: it is not imported again while it is there.
        msLog(QStringLiteral("No se puede borrar el fichero ") + d->ruta + QStringLiteral(" :: ") +
              fuente.errorString());
        return terminar();
    }
    try {
        cnBaseDatos().execute(QStringLiteral("delete from Importaciones where Copia = ?"),
                              {d->nombreCopia});
    } catch (const db::Error &) {
        // The next automatic import finds the source gone and clears the mark.
    }
    terminar();
}

void TareaImportacion::fallar()
{
    const QString causa = CausaDelError();
    // Whatever it stored is undone with its transaction.
    d->lectura.reset();
    soltarCopia();
    d->guardado = false;
    logNadaImportado(d->ruta, causa);
    terminar();
}

void TareaImportacion::terminar()
{
    if (d->terminado)
        return;
    d->terminado = true;
    const QString aviso = d->lectura ? d->lectura->aviso() : QString();
    d->lectura.reset();
    // The gate opens before anyone hears of the end: whoever listens may start the next routine,
    // and a window listing the rows again reads them committed.
    d->enCurso.reset();
    if (importacionActual == this)
        importacionActual = nullptr;
    if (d->guardado)
        Q_EMIT AppEvents::instance().importStored();
    Q_EMIT finished();
    deleteLater();
    if (!aviso.isEmpty())
        runtime::MsgBox(aviso, runtime::Icon::Critical);
}

TareaImportacion *msImportar(const QString &ruta, bool soloContactos, bool borrarOrigen,
                             const QString &lista, bool agregarContactos)
{
    if (ruta.isEmpty())
        return nullptr;
    auto *tarea = new TareaImportacion(ruta, soloContactos, borrarOrigen, lista, agregarContactos);
    tarea->start();
    return tarea;
}

bool ImportarFichero(const QString &rutaCopia, bool soloContactos, QString &lista,
                     bool agregarContactos)
{
    LecturaFichero lectura(rutaCopia, rutaCopia, soloContactos, lista, agregarContactos,
                           std::nullopt);
    if (lectura.abrir() && !lectura.tramo(std::nullopt) && lectura.leida()) {
        try {
            lectura.confirmar();
            lectura.confirmada();
            lectura.logTramo(std::nullopt);
        } catch (const db::Error &e) {
            lectura.noConfirmada(e.description());
        }
    }
    lista = lectura.lista();
    if (!lectura.aviso().isEmpty())
        runtime::MsgBox(lectura.aviso(), runtime::Icon::Critical);
    return lectura.resultado() == Lectura::Importado;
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
