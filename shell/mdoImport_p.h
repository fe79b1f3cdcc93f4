#pragma once

// What the rooms of the import share and nothing else reaches: the reading of a file, the working
// copies and the record of the exchange files stored, the lines' checks and writes, and the body
// of an import as its worker runs it.

#include "runtime/db.h"
#include "shell/TablasEstado.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace importacion {

// ---- Reading (mdoImportLectura.cpp) ----

// What one pass over a file tells before its lines are read.
struct Analisis
{
    bool utf8 = true;   // all of it is well-formed UTF-8
    bool hayCR = false; // a CR ends its lines; a LF alone is then part of a text
    bool bom = false;   // it starts with a UTF-8 byte-order mark
    QByteArray sha1;
};

// Files written on Linux are usually UTF-8; the program's own exchange files are Windows-1252.
// A file is taken as UTF-8 only when all of it is well-formed UTF-8. The file is left at its
// start.
Analisis analizar(QFile &file);

// Reads a file line by line without holding more than a block and the current line. A line ends
// at CR or CR LF; in a file without any CR (written on Linux) at LF. Empty lines are not
// returned. Each byte is looked at once, however long the line.
class LectorLineas
{
public:
    // From `desde`, a position an earlier reader gave (0: the file's start).
    LectorLineas(QFile &file, const Analisis &a, qint64 desde = 0);
    bool siguiente(QByteArray &linea);
    // Where the next line starts: the bytes up to the end of the last line handed out.
    qint64 posicion() const { return m_base + m_pos; }

private:
    bool vacia(qsizetype desde, qsizetype hasta) const;

    static constexpr qint64 kBloque = 64 * 1024;
    QFile &m_file;
    const bool m_finLF;
    QByteArray m_buffer;
    qint64 m_base = 0;    // the file's position of the buffer's first byte
    qsizetype m_pos = 0;  // start of the current line
    qsizetype m_scan = 0; // first byte not looked at yet
    bool m_saltarLF = false;
    bool m_fin = false;
};

// Splits one line at ";" into at most three fields; the last keeps any further ";".
QStringList campos(const QString &linea);

// ---- Working files and the records (mdoImportCopia.cpp) ----

// An exchange file's identity: a file written again, even with the same lines, is another.
QString huella(const QFileInfo &origen, const QByteArray &sha1);
QByteArray sha1De(const QString &ruta);

// An import's working file: the copy of a file chosen by hand, or the exchange file itself,
// renamed away. Open and locked for as long as an import reads it.
struct Copia
{
    QString nombre; // as its record names it: a name in the program folder, or a whole path
    QString ruta;
    std::unique_ptr<QFile> fichero;
};

// The import's private working copy of a file, in the program folder; nothing (with why) when
// the disk cannot take it whole.
std::optional<Copia> crearCopia(const QString &ruta, const QString &carpeta, QString &error);
// A name for the exchange file once renamed away: in the program folder, or beside the file when
// the folder is on another disk (a rename cannot cross it). Nothing is made yet.
Copia nombreParaIntercambio(const QString &ruta, const QString &carpeta);
// Takes the working file as this import's while it reads it (another import, here or in another
// program, leaves it alone).
bool tomarCopia(Copia &copia);
// The file stays where it is; it is no longer read.
void dejarCopia(Copia &copia);
// The file goes.
void soltarCopia(Copia &copia);

// What an older version's import left behind: the exchange files whose lines are stored go now,
// and so do working copies no import is reading and no import under way names. False when this
// exchange file was imported already but cannot be removed: it is not imported again. Throws
// db::Error.
bool recuperarImportaciones(db::Connection &cn, const QString &ruta, const QString &carpeta,
                            QStringList &log);

// An import under way, as its record keeps it with each of its transactions.
struct EnCurso
{
    QString copia; // its working file's name (see Copia)
    QString origen;
    bool intercambio = false;
    bool contactos = false;
    bool agregar = false;
    qint64 lista = -1;
    bool analizada = false; // utf8 and finCR hold what its file was found to be
    bool utf8 = true;
    bool finCR = false;
    qint64 posicion = 0; // bytes of the working file whose lines are stored
    qint64 lineas = 0;
    qint64 importados = 0;

    QString ruta(const QString &carpeta) const;
};
// Oldest first. Throws db::Error.
QList<EnCurso> importacionesEnCurso(db::Connection &cn);
// Writes its record whole. Throws db::Error.
void anotar(db::Connection &cn, const EnCurso &e);
// Its record goes. Throws db::Error.
void olvidar(db::Connection &cn, const EnCurso &e);

// ---- Lines (mdoImportLineas.cpp) ----

inline constexpr qint16 kSinLista = -1;

// One import's lines on one connection: the accounts it has looked up, the list its contacts
// join, and what it has to say.
struct Importacion
{
    explicit Importacion(db::Connection &c) : cn(c) {}
    db::Connection &cn;
    QStringList log;
    QHash<qint64, bool> cuentas; // account number -> exists
    qint16 lista = kSinLista;
    bool soloContactos = false;
    bool agregarContactos = false;

    bool existeCuenta(qint64 canal);
    // The moment a row is stored, as the database keeps it: the text is made once a second,
    // not once a row.
    QString registro();

private:
    qint64 m_segundo = std::numeric_limits<qint64>::min();
    QString m_registro;
};

// A line whose fields passed the checks that depend on no other line.
struct LineaValida
{
    qint64 canal = 0;
    QString numero;
    QString texto;
};

// Its checks: the line to store, or nothing with the refusal said in the log.
std::optional<LineaValida> comprobarLinea(Importacion &imp, const QString &campoCanal,
                                          const QString &campoNumero, const QString &campoTexto);
// Stores a checked line: its message, its contact and its membership, as the database's rules
// take them; what each became is said in the log. True when the line is imported: its message
// queued (a message import) or its contact stored (a contact import). Throws db::Error for
// anything but a refusal by the rules.
bool guardarLinea(Importacion &imp, LineaValida linea);

// A list the import is to create: its number and name, decided before anything is stored.
struct ListaNueva
{
    qint64 numero = 0;
    QString nombre;
};
// Nothing when refused: the refusal goes into `rechazo` when given, or is shown now. The name is
// handed back (the default one when empty).
std::optional<ListaNueva> planearLista(db::Connection &cn, QString &nombre,
                                       QString *rechazo = nullptr);
void crearLista(db::Connection &cn, const ListaNueva &lista);

// ---- The body (mdoImportCuerpo.cpp) ----

// An import as its job hands it to the worker.
struct Pedido
{
    BaseDeRutina base; // the database it started on, and writes into alone
    QString motivo;    // what a save that finds the database held by the import is told
    QString ruta;
    QString carpeta; // where its working copy goes
    bool soloContactos = false;
    bool borrarOrigen = false;
    QString lista;
    bool agregarContactos = false;
    // Told the log lines of each of its transactions once committed, and every other line of how
    // it goes, as it happens; without it they go with the rest. It may keep the worker waiting
    // while the windows catch up.
    std::function<void(QStringList)> avance;
};

struct Resultado
{
    QStringList log;       // in order, for the windows' log once it is over
    bool guardado = false; // lines were stored
    QString aviso;         // a box for the user once it is over (a new list refused), or nothing
    std::optional<qint64> listaCreada; // the list it made, committed
};

// The whole import on a connection of its own to the database it started on: first whatever
// import a kill or a stop left under way, from where it stopped; then the working file, read,
// checked and stored in short transactions, each with the mark of how far it came, so that the
// windows' saves get in between and a kill resumes exactly there. Runs on any thread; `parar`
// stops it between two transactions. Throws nothing.
Resultado ejecutar(const Pedido &pedido, const std::atomic<bool> &parar);

// Tests' observer of the connection an import writes with.
std::function<void(db::Connection &)> &observadorConexion();

} // namespace importacion
