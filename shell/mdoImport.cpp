#include "shell/mdoImport.h"

#include "addressbook/Agenda.h"
#include "runtime/Ansi.h"
#include "runtime/Clock.h"
#include "runtime/Dialogs.h"
#include "runtime/ProgramFolder.h"
#include "runtime/db.h"
#include "sending/Numeros.h"
#include "shell/mdoMain.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

constexpr qint16 kSinLista = -1;

QString clase(bool soloContactos)
{
    return soloContactos ? QStringLiteral("Contactos") : QStringLiteral("Dadovezo");
}

// Reads a file line by line without holding more than a block of it. A line ends at CR, LF or
// CR LF; empty lines are not returned.
class LectorLineas
{
public:
    explicit LectorLineas(QFile &file) : m_file(file) {}

    bool siguiente(QByteArray &linea)
    {
        for (;;) {
            for (qsizetype i = m_pos; i < m_buffer.size(); ++i) {
                const char c = m_buffer.at(i);
                if (c != '\r' && c != '\n')
                    continue;
                linea = m_buffer.mid(m_pos, i - m_pos);
                m_pos = i + 1;
                if (!linea.isEmpty())
                    return true;
            }
            m_buffer.remove(0, m_pos);
            m_pos = 0;
            if (m_fin) {
                linea = m_buffer;
                m_buffer.clear();
                return !linea.isEmpty();
            }
            const QByteArray bloque = m_file.read(kBloque);
            if (bloque.isEmpty())
                m_fin = true;
            else
                m_buffer.append(bloque);
        }
    }

private:
    static constexpr qint64 kBloque = 64 * 1024;
    QFile &m_file;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_fin = false;
};

// Files written on Linux are usually UTF-8; the program's own exchange files are Windows-1252.
// A file is taken as UTF-8 only when all of it is well-formed UTF-8.
bool esUtf8(QFile &file)
{
    int pendientes = 0; // continuation bytes still expected
    unsigned minimo = 0, valor = 0;
    bool ok = true;
    while (ok) {
        const QByteArray bloque = file.read(64 * 1024);
        if (bloque.isEmpty())
            break;
        for (const char ch : bloque) {
            const auto b = static_cast<unsigned char>(ch);
            if (pendientes > 0) {
                if ((b & 0xC0) != 0x80) {
                    ok = false;
                    break;
                }
                valor = (valor << 6) | (b & 0x3F);
                if (--pendientes == 0 &&
                    (valor < minimo || valor > 0x10FFFF || (valor >= 0xD800 && valor <= 0xDFFF))) {
                    ok = false;
                    break;
                }
            } else if (b >= 0x80) {
                if ((b & 0xE0) == 0xC0) {
                    pendientes = 1, minimo = 0x80, valor = b & 0x1F;
                } else if ((b & 0xF0) == 0xE0) {
                    pendientes = 2, minimo = 0x800, valor = b & 0x0F;
                } else if ((b & 0xF8) == 0xF0) {
                    pendientes = 3, minimo = 0x10000, valor = b & 0x07;
                } else {
                    ok = false;
                    break;
                }
            }
        }
    }
    file.seek(0);
    return ok && pendientes == 0;
}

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

// The account field as a number, as the program has always accepted it ("3", " 3", "1,5").
std::optional<double> numeroCuenta(const QString &campo)
{
    QString t = campo.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

// A new list; nothing when refused. The name is handed back (the default one when empty).
std::optional<qint16> crearLista(QString &nombre)
{
    db::Connection &cn = cnBaseDatos();
    const agenda::NuevaLista nueva = agenda::SiguienteLista(cn, true);
    if (nombre.isEmpty())
        nombre = nueva.primera ? QStringLiteral("Lista de Contactos Importada Nº 0")
                               : QStringLiteral("Lista de Contactos Importada Nº") +
                                     QString::number(nueva.numero);
    if (!nueva.rechazo.isEmpty()) {
        runtime::MsgBox(nueva.rechazo, runtime::Icon::Critical);
        return std::nullopt;
    }
    cn.execute(QStringLiteral("Insert into Grupos (Grupo, Nombre) values (?, ?)"),
               {nueva.numero, nombre});
    return qint16(nueva.numero);
}

bool insertar(const QString &sql, const QVariantList &params)
{
    try {
        cnBaseDatos().execute(sql, params);
        return true;
    } catch (const db::Error &) {
        return false;
    }
}

bool importarLinea(const QString &campoCanal, const QString &campoNumero, const QString &campoTexto,
                   qint16 lista, bool soloContactos, bool agregarContactos)
{
    db::Connection &cn = cnBaseDatos();
    const QString cuenta = campoCanal.trimmed();
    QString numero = campoNumero.trimmed();
    QString texto = campoTexto.trimmed();

    const std::optional<double> canal = numeroCuenta(cuenta);
    if (!canal) {
        msLog(QStringLiteral("Error en el formato de la Cuenta, no es numerico"));
        return false;
    }
    if (*canal > 255) {
        msLog(QStringLiteral("Error en el formato de la Cuenta, Valor superior a 255"));
        return false;
    }
    if (cn.scalar(QStringLiteral("Select count(*) from canales where canal = ?"), {*canal})
            .toLongLong() < 1) {
        msLog(
            QStringLiteral("Error en Campo Cuenta, No existe una Cuenta definida con el codigo ") +
            cuenta);
        return false;
    }
    const qint64 nCanal = qint64(*canal);

    numero = Numeros::normalizarImportacion(numero);
    if (!Numeros::esValidoImportacion(numero)) {
        msLog(QStringLiteral("ERROR en número de movil para el Destino : ") + numero);
        return false;
    }

    bool resultado = false;
    if (!soloContactos) {
        const bool ok =
            insertar(QStringLiteral("Insert Into envios (Registro,Canal,Abonado,Mensaje,"
                                    "intento) values (?,?,?,?,2)"),
                     {runtime::Clock::instance().now(), nCanal, numero, texto});
        msLog((ok ? QStringLiteral("Mensaje Importado para el Destino : ")
                  : QStringLiteral("Mensaje NO Importado para el Destino : ")) +
              numero + QStringLiteral(", Texto: ") + texto);
        resultado = ok;
        // The text of a message line is no name: the contact is named by its number.
        texto = numero;
    }

    if (agregarContactos) {
        QString nombre = texto.isEmpty() ? numero : texto;
        const QString sqlContacto = QStringLiteral(
            "Insert Into Abonados (Canal,Codigo,alias,Comentario) values (?,?,?,'')");
        bool ok = insertar(sqlContacto, {nCanal, numero, nombre});
        if (!ok) {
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
        msLog((ok ? QStringLiteral("Contacto: ") : QStringLiteral("ERROR: Contacto: ")) + texto +
              (ok ? QStringLiteral(" Importado, Número: ")
                  : QStringLiteral(" NO Importado, Número: ")) +
              numero);
        if (lista != kSinLista &&
            insertar(QStringLiteral("Insert into AboGrup (Abonado,Grupo) Values(?,?)"),
                     {numero, lista})) {
            msLog(QStringLiteral("Contacto: ") + texto + QStringLiteral(" Añadido a lista: ") +
                  QStringLiteral("%1").arg(int(lista), 3, 10, QLatin1Char('0')));
        }
        resultado = ok;
    }
    QCoreApplication::processEvents();
    return resultado;
}

} // namespace

void msImportar(const QString &ruta, bool soloContactos, bool borrarOrigen, const QString &lista,
                bool agregarContactos)
{
    if (ruta.isEmpty())
        return;
    msLog(QStringLiteral("Preparando importacion de ") +
          (soloContactos ? QStringLiteral("Usuarios") : QStringLiteral("Dadovezo")));
    const QString copia =
        runtime::writableProgramFolder() + QStringLiteral("/Import_") +
        runtime::Clock::instance().now().toString(QStringLiteral("yyMMddHHmmss")) +
        QStringLiteral(".txt");

    if (!QFileInfo(ruta).isFile()) {
        msLog(QStringLiteral("No existen ") + clase(soloContactos) +
              QStringLiteral(" en el fichero ") + ruta);
        return;
    }
    if (QFileInfo::exists(copia)) {
        QFile::setPermissions(copia, QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(copia);
    }
    QFile origen(ruta);
    if (!origen.copy(copia)) {
        msLog(QStringLiteral("Error copiando fichero ") + ruta + QStringLiteral(" :: ") +
              origen.errorString());
        return;
    }
    msLog(QStringLiteral("Importando ") + clase(soloContactos) + QStringLiteral(" del fichero ") +
          ruta);
    QCoreApplication::processEvents();

    QString nombreLista = lista;
    const bool leido = ImportarFichero(copia, soloContactos, nombreLista, agregarContactos);
    QFile::setPermissions(copia, QFile::ReadOwner | QFile::WriteOwner);
    QFile::remove(copia);
    if (leido && borrarOrigen)
        QFile::remove(ruta);
}

bool ImportarFichero(const QString &rutaCopia, bool soloContactos, QString &lista,
                     bool agregarContactos)
{
    QFile file(rutaCopia);
    if (!file.open(QIODevice::ReadOnly)) {
        msLog(QStringLiteral("Error Abriendo fichero : ") + rutaCopia);
        return false;
    }

    bool esNumero = false;
    const int valorLista = lista.trimmed().toInt(&esNumero);
    qint16 nLista = esNumero ? qint16(valorLista) : 0;
    if (agregarContactos && !(esNumero && valorLista == -1)) {
        bool existe = false;
        if (esNumero) {
            try {
                existe = cnBaseDatos()
                             .scalar(QStringLiteral("Select count(*) from grupos where grupo = ?"),
                                     {valorLista})
                             .toLongLong() > 0;
            } catch (const db::Error &) {
            }
        }
        if (!existe) {
            msLog(QStringLiteral("Creando Nueva lista de Contactos"));
            QString nombre = lista;
            try {
                // A refused list gets no members rather than joining whatever list 0 holds.
                const std::optional<qint16> nueva = crearLista(nombre);
                nLista = nueva.value_or(kSinLista);
                lista = nombre;
            } catch (const db::Error &e) {
                msLog(QStringLiteral("Error creando la lista de Contactos: ") + e.description());
                nLista = kSinLista;
            }
        }
    }

    const qint16 principal = CuentaPrincipal();
    const bool utf8 = esUtf8(file);
    LectorLineas lector(file);
    QByteArray bruta;
    int lineas = 0;
    int importados = 0;
    while (lector.siguiente(bruta)) {
        QString linea = utf8 ? QString::fromUtf8(bruta) : Ansi::toUnicode(bruta);
        if (lineas == 0 && linea.startsWith(QChar(0xFEFF)))
            linea.remove(0, 1);
        const QStringList f = campos(linea);
        bool ok = false;
        try {
            if (f.size() == 3)
                ok = importarLinea(f.at(0), f.at(1), f.at(2), nLista, soloContactos,
                                   agregarContactos);
            else if (f.size() == 2)
                ok = importarLinea(QString::number(principal), f.at(0), f.at(1), nLista,
                                   soloContactos, agregarContactos);
            else
                ok = importarLinea(QString::number(principal), f.at(0), QString(), nLista,
                                   soloContactos, agregarContactos);
        } catch (const db::Error &e) {
            msLog(QStringLiteral("Error importando la línea : ") + linea + QStringLiteral(" :: ") +
                  e.description());
        }
        ++lineas;
        if (ok)
            ++importados;
        QCoreApplication::processEvents();
    }
    file.close();
    msLog(QStringLiteral("Importados ") + QString::number(importados) + QLatin1Char(' ') +
          clase(soloContactos) + QStringLiteral(" de ") + QString::number(lineas));
    return lineas > 0;
}

bool ImportarLinea(const QVariant &canal, const QVariant &numero, const QVariant &texto,
                   qint16 lista, bool soloContactos, bool agregarContactos)
{
    try {
        return importarLinea(canal.toString(), numero.toString(), texto.toString(), lista,
                             soloContactos, agregarContactos);
    } catch (const db::Error &e) {
        msLog(QStringLiteral("Error importando el Destino : ") + numero.toString() +
              QStringLiteral(" :: ") + e.description());
        return false;
    }
}

qint16 CrearListaImportacion(const QString &nombre)
{
    QString n = nombre;
    try {
        return crearLista(n).value_or(0);
    } catch (const db::Error &e) {
        msLog(QStringLiteral("Error creando la lista de Contactos: ") + e.description());
        return 0;
    }
}
