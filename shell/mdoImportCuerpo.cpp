#include "shell/mdoImport_p.h"

#include "runtime/Ansi.h"
#include "runtime/Causas.h"
#include "runtime/Clock.h"
#include "shell/ValoresTexto.h"
#include "shell/mdoMain.h"

#include <QElapsedTimer>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>

// The body of an import, as its worker runs it on a connection of its own: nothing of it is
// reached by another statement of the program's until its lines are moved into the database's
// tables, in one short transaction with the record of its exchange file.

namespace importacion {

namespace {

// The longest an import holds the database's write lock in one transaction: a save of the
// windows' that comes meanwhile lets it commit sooner.
constexpr qint64 kTramoMs = 50;

// The program ends under the import: nothing of it is stored.
struct Parada
{};

QString clase(bool soloContactos)
{
    return soloContactos ? QStringLiteral("Contactos") : QStringLiteral("Dadovezo");
}

// An import that stored nothing, undone whole, and why.
QString nadaImportado(const QString &ruta, const QString &causa)
{
    return QStringLiteral("Error importando el fichero ") + ruta + QStringLiteral(" :: ") + causa +
           QStringLiteral(" (no se ha importado ninguna línea)");
}

// Whether `ruta` is the database's own file or one SQLite keeps beside it, under any name. Such a
// file is never opened here: closing a descriptor of it would drop every lock SQLite holds on it
// in this process, and another program's reader could then rebuild the shared memory under it.
bool esDeLaBase(const QString &ruta, const QString &base)
{
    struct stat origen = {};
    if (base.isEmpty() || ::stat(QFile::encodeName(ruta).constData(), &origen) != 0)
        return false;
    for (const char *sufijo : {"", "-wal", "-shm", "-journal"}) {
        struct stat st = {};
        const QByteArray nombre = QFile::encodeName(base + QLatin1String(sufijo));
        if (::stat(nombre.constData(), &st) == 0 && st.st_dev == origen.st_dev &&
            st.st_ino == origen.st_ino)
            return true;
    }
    return false;
}

// The account a line without one goes to; 0 when there is none or it cannot be read.
QString cuentaPrincipal(db::Connection &cn)
{
    try {
        const QVariant v = cn.scalar(QStringLiteral("select canal from canales where principal=1"));
        bool ok = false;
        const qlonglong canal = v.toLongLong(&ok);
        if (v.isNull() || !ok || canal < std::numeric_limits<qint16>::min() ||
            canal > std::numeric_limits<qint16>::max())
            return QStringLiteral("0");
        return QString::number(canal);
    } catch (const db::Error &) {
        return QStringLiteral("0");
    }
}

// A file renamed, never over another one. Never Qt's rename, which copies and removes where it
// cannot rename: a line written between the two would be lost.
bool renombrar(const QString &desde, const QString &hacia)
{
    const QByteArray a = QFile::encodeName(desde), b = QFile::encodeName(hacia);
    int hecho = ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE);
    if (hecho != 0 && errno == EINVAL && !QFileInfo::exists(hacia))
        hecho = ::rename(a.constData(), b.constData());
    return hecho == 0;
}

// Whether another descriptor than `f`'s has its file open: a write lease is granted only when
// none has. Where leases are not to be had (another user's file, a network disk) nobody knows.
enum class Abierto { No, Si, NoSeSabe };
Abierto abiertoPorOtro(QFile &f)
{
    const int fd = f.handle();
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        return Abierto::No;
    }
    return errno == EAGAIN || errno == EBUSY ? Abierto::Si : Abierto::NoSeSabe;
}

// How many times, 10 ms apart, an import waits for a program that still has the exchange file it
// renamed away open.
constexpr int kVueltasMax = 300;

void mirar(const std::atomic<bool> &parar)
{
    if (parar.load(std::memory_order_relaxed))
        throw Parada{};
}

class Cuerpo
{
public:
    Cuerpo(const Pedido &p, const std::atomic<bool> &parar, Resultado &r) : p(p), parar(parar), r(r)
    {}
    ~Cuerpo()
    {
        // A stopped import's working file stays for the import that resumes it.
        if (copia)
            dejarCopia(*copia);
    }

    void correr()
    {
        QString porque;
        if (!cn.open(p.base.archivo, db::kModeShareDenyNone, &porque)) {
            decir(nadaImportado(p.ruta, porque));
            return;
        }
        if (!p.base.abiertaEn(cn)) {
            decir(QStringLiteral("La base de datos ") + p.base.archivo +
                  QStringLiteral(" ya no es aquella en la que empezó la importación: no "
                                 "se ha importado ninguna línea"));
            return;
        }
        cn.setRoutine(p.motivo);
        if (observadorConexion())
            observadorConexion()(cn);
        QList<EnCurso> pendientes;
        bool seguir = true;
        try {
            // Exchange files stored but not removable yet, and working copies nobody reads.
            QStringList dicho;
            seguir = recuperarImportaciones(cn, p.ruta, p.carpeta, dicho);
            for (const QString &linea : std::as_const(dicho))
                decir(linea);
            pendientes = importacionesEnCurso(cn);
        } catch (const db::Error &e) {
            // Without knowing what was stored, importing could store it twice.
            decir(nadaImportado(p.ruta, e.description()));
            return;
        }
        // Imports a kill or a stop left under way go on first, from where they stopped.
        for (EnCurso &e : pendientes) {
            Copia suya{e.copia, e.ruta(p.carpeta), {}};
            if (!mover(e, suya))
                return;
        }
        if (seguir || !p.borrarOrigen)
            empezar();
    }

private:
    // Lines of how it goes, heard as they come where someone listens.
    void decir(const QString &linea) { decir(QStringList{linea}); }
    void decir(QStringList lineas)
    {
        if (lineas.isEmpty())
            return;
        if (p.avance)
            p.avance(std::move(lineas));
        else
            r.log.append(std::move(lineas));
    }

    void empezar()
    {
        const QFileInfo origen(p.ruta);
        if (!origen.isFile()) {
            // The exchange file is there only while messages wait in it; a file the user chose
            // is gone.
            decir((p.borrarOrigen ? QStringLiteral("No existen ") + clase(p.soloContactos) +
                                        QStringLiteral(" en el fichero ") + p.ruta
                                  : QStringLiteral("No se encuentra el fichero ") + p.ruta));
            return;
        }
        if (esDeLaBase(p.ruta, cn.path())) {
            decir(nadaImportado(p.ruta, QStringLiteral("es la base de datos abierta, o un fichero "
                                                       "que se guarda junto a ella, y no un "
                                                       "fichero de texto")));
            return;
        }
        EnCurso e;
        e.origen = p.ruta;
        e.intercambio = p.borrarOrigen;
        e.contactos = p.soloContactos;
        e.agregar = p.agregarContactos;
        std::optional<ListaNueva> nueva;
        Copia suya;
        bool creando = false;
        try {
            creando = listaDelPedido(e, nueva);
            if (!tomarFichero(e, suya, nueva))
                return;
        } catch (const db::Error &err) {
            // A copy nobody records goes; a renamed exchange file stays, recorded, for the next.
            if (!e.intercambio)
                soltarCopia(suya);
            decir(nadaImportado(p.ruta, err.description()));
            return;
        }
        mover(e, suya, creando);
    }

    // The list its contacts join: the text read as a number ("4.0" is list 4), compared with
    // the lists there are; any other text names a new list, made as its lines start. True when
    // one is to be made (or was refused).
    bool listaDelPedido(EnCurso &e, std::optional<ListaNueva> &nueva)
    {
        const std::optional<double> valorLista = valorNumerico(p.lista);
        const bool entera = valorLista && *valorLista == std::floor(*valorLista) &&
                            std::abs(*valorLista) <= std::numeric_limits<qint16>::max();
        e.lista = entera ? qint16(*valorLista) : 0;
        if (e.agregar && !(valorLista && *valorLista == -1)) {
            const bool existe =
                valorLista &&
                cn.scalar(QStringLiteral("Select count(*) from grupos where grupo = ?"),
                          {*valorLista})
                        .toLongLong() > 0;
            if (!existe) {
                QString nombre = p.lista;
                // A refused list gets no members rather than joining whatever list 0 holds; the
                // refusal is said once the import is over.
                nueva = planearLista(cn, nombre, &r.aviso);
                e.lista = nueva ? qint16(nueva->numero) : kSinLista;
                return true;
            }
        }
        return false;
    }

    // The working file, with its record written first: a kill at any moment leaves either the
    // file where it was or its lines where the record finds them.
    bool tomarFichero(EnCurso &e, Copia &suya, const std::optional<ListaNueva> &nueva)
    {
        const auto anotarConLista = [&] {
            db::Transaction t(cn);
            if (nueva)
                crearLista(cn, *nueva);
            anotar(cn, e);
            t.commit();
            if (nueva)
                r.listaCreada = nueva->numero;
        };
        if (!e.intercambio) {
            if (!copiar(e, suya))
                return false;
            anotarConLista();
            return true;
        }
        // The exchange file is renamed away before a line of it is read: a producer's next line
        // starts a new file, which a later import takes.
        suya = nombreParaIntercambio(p.ruta, p.carpeta);
        e.copia = suya.nombre;
        anotarConLista();
        if (!renombrar(p.ruta, suya.ruta)) {
            olvidar(cn, e);
            if (!QFileInfo::exists(p.ruta)) {
                decir(QStringLiteral("No existen ") + clase(p.soloContactos) +
                      QStringLiteral(" en el fichero ") + p.ruta);
                return false;
            }
            return copiarIntercambio(e, suya);
        }
        if (!tomarCopia(suya)) {
            decir(QStringLiteral("Error Abriendo fichero : ") + suya.ruta);
            return false;
        }
        return true;
    }

    // A copy of the file given, as the working file; a copy that cannot be made is said.
    bool copiar(EnCurso &e, Copia &suya)
    {
        QString error;
        std::optional<Copia> hecha = crearCopia(p.ruta, p.carpeta, error);
        if (!hecha) {
            decir(QStringLiteral("Error copiando fichero ") + p.ruta + QStringLiteral(" :: ") +
                  error);
            return false;
        }
        suya = std::move(*hecha);
        e.copia = suya.nombre;
        return true;
    }

    // An exchange file that cannot be renamed (its folder or the file refuse it) is copied, and
    // the record of its identity says, with its first lines, that it is being imported: while it
    // stays as it is, no later import takes it again. It goes once its lines are stored.
    bool copiarIntercambio(EnCurso &e, Copia &suya)
    {
        if (!copiar(e, suya))
            return false;
        const QFileInfo origen(p.ruta);
        db::Transaction t(cn);
        anotar(cn, e);
        cn.execute(QStringLiteral("insert or replace into Importaciones (Copia, Origen, Huella, "
                                  "Registro) values (?,?,?,?)"),
                   {e.copia, origen.absoluteFilePath(), huella(origen, sha1De(suya.ruta)),
                    runtime::Clock::instance().now()});
        t.commit();
        return true;
    }

    // The lines of a working file from where its record says, into the tables, a short
    // transaction at a time with the record of how far they came. False when it stopped short.
    bool mover(EnCurso &e, Copia &suya, bool creandoLista = false)
    {
        copia = std::move(suya);
        Importacion imp(cn);
        imp.soloContactos = e.contactos;
        imp.agregarContactos = e.agregar;
        imp.lista = qint16(e.lista);
        decir(QStringLiteral("Importando ") + clase(e.contactos) + QStringLiteral(" del fichero ") +
              e.origen);
        if (creandoLista)
            decir(QStringLiteral("Creando Nueva lista de Contactos"));
        try {
            if (!copia->fichero && !QFileInfo::exists(copia->ruta)) {
                // Its lines were all stored before a kill took the file away.
                terminar(e, imp);
                return true;
            }
            if (!copia->fichero && !tomarCopia(*copia)) {
                decir(QStringLiteral("Error Abriendo fichero : ") + copia->ruta);
                return false;
            }
            // Read through the one descriptor that holds it: while no other program has it open,
            // nobody writes into it any more.
            QFile &lectura = *copia->fichero;
            Analisis a;
            if (e.analizada && e.posicion > 0) {
                a.utf8 = e.utf8;
                a.hayCR = e.finCR;
            } else {
                lectura.seek(0);
                a = analizar(lectura);
                e.analizada = true;
                e.utf8 = a.utf8;
                e.finCR = a.hayCR;
            }
            const QString principal = cuentaPrincipal(cn);
            // A producer that opened the exchange file just before it was renamed may still
            // write a line into it: read again until nothing more came.
            for (int vuelta = 0;; ++vuelta) {
                LectorLineas lector(lectura, a, e.posicion);
                while (tramo(e, imp, lector, principal)) {
                    db::Connection::letWaitersIn();
                    mirar(parar);
                }
                if (!e.intercambio)
                    break;
                const Abierto abierto = abiertoPorOtro(lectura);
                if (abierto == Abierto::No && lectura.size() <= e.posicion)
                    break;
                if (abierto == Abierto::NoSeSabe && lectura.size() <= e.posicion)
                    break;
                if (abierto == Abierto::Si && vuelta >= kVueltasMax) {
                    // Still open after all this while: the next import goes on with it.
                    decir(std::move(imp.log));
                    imp.log.clear();
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                mirar(parar);
            }
            terminar(e, imp);
            return true;
        } catch (const db::Error &err) {
            fallo(e, imp, err.description());
            return false;
        }
    }

    // One transaction of lines: as many as about one frame of the windows allows, fewer when a
    // save of theirs waits. False once the file is read to its end.
    bool tramo(EnCurso &e, Importacion &imp, LectorLineas &lector, const QString &principal)
    {
        QElapsedTimer reloj;
        reloj.start();
        EnCurso avance = e;
        bool quedan = true;
        QByteArray bruta;
        db::Transaction t(cn);
        while (reloj.elapsed() < kTramoMs && !db::Connection::othersWaiting()) {
            if (!lector.siguiente(bruta)) {
                // Blank lines at its end are read too.
                avance.posicion = lector.posicion();
                quedan = false;
                break;
            }
            const QString linea = e.utf8 ? QString::fromUtf8(bruta) : Ansi::toUnicode(bruta);
            const QStringList f = campos(linea);
            std::optional<LineaValida> valida;
            if (f.size() == 3)
                valida = comprobarLinea(imp, f.at(0), f.at(1), f.at(2));
            else if (f.size() == 2)
                valida = comprobarLinea(imp, principal, f.at(0), f.at(1));
            else
                valida = comprobarLinea(imp, principal, f.at(0), QString());
            if (valida && guardarLinea(imp, std::move(*valida)))
                ++avance.importados;
            ++avance.lineas;
            avance.posicion = lector.posicion();
        }
        anotar(cn, avance);
        t.commit();
        if (avance.lineas > e.lineas)
            r.guardado = true;
        e = avance;
        decir(std::move(imp.log));
        imp.log.clear();
        return quedan;
    }

    void terminar(EnCurso &e, Importacion &imp)
    {
        decir(std::move(imp.log));
        imp.log.clear();
        // An exchange file without a line is left where it was found.
        const bool vacio = e.intercambio && e.lineas == 0;
        const QVariant origenCopiado = cn.scalar(
            QStringLiteral("select Origen from Importaciones where Copia = ?"), {e.copia});
        if (vacio && origenCopiado.isNull()) {
            const QString ruta = copia->ruta;
            dejarCopia(*copia);
            if (!renombrar(ruta, e.origen))
                QFile::remove(ruta);
        } else {
            // The working file of the exchange file is its lines' only other copy: they reach
            // the disk before it goes.
            if (e.intercambio)
                cn.syncToDisk();
            soltarCopia(*copia);
        }
        copia.reset();
        olvidar(cn, e);
        decir(importados(e));
        if (!origenCopiado.isNull())
            apartarOrigen(e, origenCopiado.toString(), vacio);
    }

    // An exchange file that was copied rather than renamed goes once its lines are stored; where
    // it cannot, the record of its identity keeps it from being imported again.
    void apartarOrigen(const EnCurso &e, const QString &origen, bool vacio)
    {
        QFile fuente(origen);
        if (!vacio && fuente.exists() && !fuente.remove()) {
            decir(QStringLiteral("No se puede borrar el fichero ") + e.origen +
                  QStringLiteral(" :: ") + runtime::causaDeFichero(fuente));
            return;
        }
        cn.execute(QStringLiteral("delete from Importaciones where Copia = ?"), {e.copia});
    }

    QString importados(const EnCurso &e) const
    {
        return QStringLiteral("Importados ") + QString::number(e.importados) + QLatin1Char(' ') +
               clase(e.contactos) + QStringLiteral(" de ") + QString::number(e.lineas);
    }

    // The database failed under a transaction of lines: that transaction is undone, those before
    // it stay, and the log says which. The exchange file's lines that are left wait in its
    // working file for the next import; those of a file chosen by hand are not imported.
    void fallo(EnCurso &e, Importacion &imp, const QString &causa)
    {
        imp.log.clear();
        const bool ninguna = e.lineas == 0;
        if (!e.intercambio && copia && copia->fichero) {
            // How many lines the file holds, for the count of those stored.
            QFile lectura(copia->ruta);
            if (lectura.open(QIODevice::ReadOnly)) {
                Analisis a;
                a.utf8 = e.utf8;
                a.hayCR = e.finCR;
                LectorLineas lector(lectura, a, e.posicion);
                QByteArray bruta;
                while (lector.siguiente(bruta))
                    ++e.lineas;
            }
            try {
                olvidar(cn, e);
                soltarCopia(*copia);
                copia.reset();
            } catch (const db::Error &) {
                // The record stays, and a later import stores the rest.
            }
        }
        QString linea = QStringLiteral("Error importando el fichero ") + e.origen +
                        QStringLiteral(" :: ") + causa;
        if (ninguna && !e.intercambio)
            linea += QStringLiteral(" (no se ha importado ninguna línea)");
        else if (e.intercambio)
            linea += QStringLiteral(" (las líneas que faltan se importarán más tarde)");
        else
            linea += QStringLiteral(" (no se ha importado ninguna línea más)");
        decir(linea);
        if (!ninguna || !e.intercambio)
            decir(importados(e));
        // A failure for a full disk leaves the log as large as what was undone: it gives the
        // space back.
        cn.giveBackLog();
    }

    const Pedido &p;
    const std::atomic<bool> &parar;
    Resultado &r;
    db::Connection cn;
    std::optional<Copia> copia;
};

} // namespace

std::function<void(db::Connection &)> &observadorConexion()
{
    static std::function<void(db::Connection &)> observador;
    return observador;
}

Resultado ejecutar(const Pedido &pedido, const std::atomic<bool> &parar)
{
    Resultado r;
    try {
        Cuerpo(pedido, parar, r).correr();
    } catch (const Parada &) {
        // Undone with its transaction; nobody is left to read what it would say.
        r = Resultado{};
    } catch (...) {
        r.log << QStringLiteral("Error importando el fichero ") + pedido.ruta +
                     QStringLiteral(" :: ") + CausaDelError();
    }
    return r;
}

} // namespace importacion
