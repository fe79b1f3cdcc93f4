#include "shell/mdoImport_p.h"

#include "runtime/Ansi.h"
#include "runtime/Causas.h"
#include "runtime/Clock.h"
#include "shell/ValoresTexto.h"
#include "shell/mdoMain.h"

#include <cmath>
#include <limits>
#include <vector>

#include <sys/stat.h>

// The body of an import, as its worker runs it on a connection of its own: nothing of it is
// reached by another statement of the program's until its lines are moved into the database's
// tables, in one short transaction with the record of its exchange file.

namespace importacion {

namespace {

// How many lines go between two looks at whether the import is to stop.
constexpr int kLineasEntreMiradas = 1024;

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

void mirar(const std::atomic<bool> &parar)
{
    if (parar.load(std::memory_order_relaxed))
        throw Parada{};
}

class Cuerpo
{
public:
    Cuerpo(const Pedido &p, const std::atomic<bool> &parar, Resultado &r)
        : p(p), parar(parar), r(r), imp(cn)
    {
        imp.soloContactos = p.soloContactos;
        imp.agregarContactos = p.agregarContactos;
    }
    ~Cuerpo()
    {
        if (copia)
            soltarCopia(*copia);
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
        try {
            // Whatever import a kill stopped: an exchange file whose lines are stored goes, and
            // so does any working copy nobody reads.
            QStringList dicho;
            const bool seguir = recuperarImportaciones(cn, p.ruta, p.carpeta, dicho);
            for (const QString &linea : std::as_const(dicho))
                decir(linea);
            if (!seguir && p.borrarOrigen)
                return;
        } catch (const db::Error &e) {
            // Without knowing what was stored, importing the exchange file could store it twice.
            if (p.borrarOrigen) {
                decir(nadaImportado(p.ruta, e.description()));
                return;
            }
        }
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
        QString error;
        copia = crearCopia(p.ruta, p.carpeta, error);
        if (!copia) {
            decir(QStringLiteral("Error copiando fichero ") + p.ruta + QStringLiteral(" :: ") +
                  error);
            return;
        }
        decir(QStringLiteral("Importando ") + clase(p.soloContactos) +
              QStringLiteral(" del fichero ") + p.ruta);
        QFile lectura(copia->ruta);
        if (!lectura.open(QIODevice::ReadOnly)) {
            decir(QStringLiteral("Error Abriendo fichero : ") + copia->ruta);
            return;
        }
        try {
            const Analisis a = leer(lectura);
            publicar(a, origen);
        } catch (const db::Error &e) {
            // Whatever it stored is undone with its transaction, before the line says so.
            r.log << nadaImportado(p.ruta, e.description());
            r.guardado = false;
            return;
        }
        apartarOrigen();
    }

private:
    // A line of how it goes, heard as it happens where someone listens.
    void decir(const QString &linea)
    {
        if (p.avance)
            p.avance(linea);
        else
            r.log << linea;
    }

    // Its lines read and checked into memory of its own: the database's other users write
    // meanwhile as ever.
    Analisis leer(QFile &lectura)
    {
        // The list is the text read as a number ("4.0" is list 4), compared with the lists
        // there are; any other text names a new list.
        const std::optional<double> valorLista = valorNumerico(p.lista);
        const bool entera = valorLista && *valorLista == std::floor(*valorLista) &&
                            std::abs(*valorLista) <= std::numeric_limits<qint16>::max();
        imp.lista = entera ? qint16(*valorLista) : 0;
        if (imp.agregarContactos && !(valorLista && *valorLista == -1)) {
            const bool existe =
                valorLista &&
                cn.scalar(QStringLiteral("Select count(*) from grupos where grupo = ?"),
                          {*valorLista})
                        .toLongLong() > 0;
            if (!existe) {
                imp.log << QStringLiteral("Creando Nueva lista de Contactos");
                QString nombre = p.lista;
                // A refused list gets no members rather than joining whatever list 0 holds; the
                // refusal is said once the import is over.
                nueva = planearLista(cn, nombre, &r.aviso);
                imp.lista = nueva ? qint16(nueva->numero) : kSinLista;
            }
        }
        const QString principal = cuentaPrincipal(cn);
        const Analisis a = analizar(lectura);
        LectorLineas lector(lectura, a);

        QByteArray bruta;
        while (lector.siguiente(bruta)) {
            if (++lineas % kLineasEntreMiradas == 0)
                mirar(parar);
            const QString linea = a.utf8 ? QString::fromUtf8(bruta) : Ansi::toUnicode(bruta);
            const QStringList f = campos(linea);
            std::optional<LineaValida> valida;
            if (f.size() == 3)
                valida = comprobarLinea(imp, f.at(0), f.at(1), f.at(2));
            else if (f.size() == 2)
                valida = comprobarLinea(imp, principal, f.at(0), f.at(1));
            else
                valida = comprobarLinea(imp, principal, f.at(0), QString());
            if (valida)
                filas.push_back(Fila{std::move(*valida), {}});
            else
                filas.push_back(Fila{{}, imp.log.takeLast()});
        }
        return a;
    }

    // The lines moved into the database's tables in one transaction, with the mark of the
    // exchange file: every line of the file is stored, or none is.
    void publicar(const Analisis &a, const QFileInfo &origen)
    {
        db::Transaction t(cn);
        if (nueva)
            crearLista(cn, *nueva);
        int n = 0;
        for (Fila &fila : filas) {
            if (++n % kLineasEntreMiradas == 0)
                mirar(parar);
            if (!fila.rechazo.isNull())
                imp.log << std::move(fila.rechazo);
            else if (guardarLinea(imp, std::move(fila.linea)))
                ++importados;
        }
        if (p.borrarOrigen && lineas > 0)
            cn.execute(QStringLiteral("insert or replace into Importaciones (Copia, Origen, "
                                      "Huella, Registro) values (?,?,?,?)"),
                       {copia->nombre, origen.absoluteFilePath(), huella(origen, a.sha1),
                        runtime::Clock::instance().now()});
        mirar(parar);
        t.commit();
        if (nueva)
            r.listaCreada = nueva->numero;
        r.guardado = lineas > 0;
        r.log.append(std::move(imp.log));
        r.log << QStringLiteral("Importados ") + QString::number(importados) + QLatin1Char(' ') +
                     clase(p.soloContactos) + QStringLiteral(" de ") + QString::number(lineas);
    }

    // An exchange file whose lines are stored goes; its lines reach the disk first, the source
    // being their only other copy.
    void apartarOrigen()
    {
        if (!r.guardado || !p.borrarOrigen)
            return;
        try {
            cn.syncToDisk();
        } catch (const db::Error &e) {
            r.log << QStringLiteral("No se puede borrar el fichero ") + p.ruta +
                         QStringLiteral(" :: ") + e.description();
            return;
        }
        QFile fuente(p.ruta);
        if (!fuente.remove()) {
            // Its lines are stored and its mark stays: it is not imported again while it is
            // there.
            r.log << QStringLiteral("No se puede borrar el fichero ") + p.ruta +
                         QStringLiteral(" :: ") + runtime::causaDeFichero(fuente);
            return;
        }
        try {
            cn.execute(QStringLiteral("delete from Importaciones where Copia = ?"),
                       {copia->nombre});
        } catch (const db::Error &) {
            // The next import finds the source gone and clears the mark.
        }
    }

    const Pedido &p;
    const std::atomic<bool> &parar;
    Resultado &r;
    db::Connection cn;
    Importacion imp;
    std::optional<Copia> copia;
    std::optional<ListaNueva> nueva;
    // Each line as its checks left it: what to store, or the refusal to say in its place.
    struct Fila
    {
        LineaValida linea;
        QString rechazo;
    };
    std::vector<Fila> filas;
    int lineas = 0;
    int importados = 0;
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
        r.log << nadaImportado(pedido.ruta, CausaDelError());
        r.guardado = false;
    }
    return r;
}

} // namespace importacion
