#include "shell/mdoImport_p.h"

#include "addressbook/Agenda.h"
#include "runtime/Clock.h"
#include "runtime/Dialogs.h"
#include "sending/Caracteres.h"
#include "sending/Numeros.h"
#include "shell/ValoresTexto.h"

#include <algorithm>
#include <cmath>

// One line of an import: its checks, then its message, its contact and its membership.

namespace importacion {

namespace {

// An insert the rules may refuse (a contact or a membership that exists): false. Any other
// failure (a busy, locked or full database) throws, and the whole import is undone.
bool insertar(db::Connection &cn, const QString &sql, const QVariantList &params)
{
    try {
        cn.execute(sql, params);
        return true;
    } catch (const db::Error &e) {
        if (e.kind() != db::ErrorKind::Constraint)
            throw;
        return false;
    }
}

// The account field as the program has always read it ("3", " 3", "1,5"); plain digits, nearly
// every line's, without the general reading of a number.
std::optional<double> leerCuenta(const QString &cuenta)
{
    if (!cuenta.isEmpty() && cuenta.size() <= 9 &&
        std::all_of(cuenta.cbegin(), cuenta.cend(),
                    [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
        return double(cuenta.toInt());
    return valorNumerico(cuenta);
}

} // namespace

bool Importacion::existeCuenta(qint64 canal)
{
    const auto it = cuentas.constFind(canal);
    if (it != cuentas.constEnd())
        return *it;
    const bool existe =
        cn.scalar(QStringLiteral("Select count(*) from canales where canal = ?"), {canal})
            .toLongLong() > 0;
    cuentas.insert(canal, existe);
    return existe;
}

QString Importacion::registro()
{
    const QDateTime ahora = runtime::Clock::instance().now();
    const qint64 segundo = ahora.toSecsSinceEpoch();
    if (segundo != m_segundo) {
        m_segundo = segundo;
        m_registro = db::dateTimeText(ahora);
    }
    return m_registro;
}

std::optional<LineaValida> comprobarLinea(Importacion &imp, const QString &campoCanal,
                                          const QString &campoNumero, const QString &campoTexto)
{
    const QString cuenta = campoCanal.trimmed();
    const std::optional<double> canal = leerCuenta(cuenta);
    if (!canal) {
        imp.log << QStringLiteral("Error en el formato de la Cuenta, no es numerico");
        return std::nullopt;
    }
    if (*canal > 255) {
        imp.log << QStringLiteral("Error en el formato de la Cuenta, Valor superior a 255");
        return std::nullopt;
    }
    // A decimal account is kept as typed: no account has it.
    const bool entera = *canal == std::floor(*canal);
    if (!entera || !imp.existeCuenta(qint64(*canal))) {
        imp.log << QStringLiteral(
                       "Error en Campo Cuenta, No existe una Cuenta definida con el codigo ") +
                       cuenta;
        return std::nullopt;
    }

    const Numeros::Destino destino = Numeros::leerDestino(campoNumero.trimmed());
    const QString &numero = destino.numero;
    // A file of Spanish numbers is meant for mobiles (those of 6 and 7, and the test numbers
    // that never leave the platform); other countries' numbers go whatever their length.
    const bool movil = !numero.startsWith(QLatin1String("0034")) ||
                       (numero.size() == 13 &&
                        (numero.at(4) == QLatin1Char('6') || numero.at(4) == QLatin1Char('7') ||
                         Numeros::esNumeroPrueba(numero)));
    if (!destino.valido() || !movil) {
        imp.log << QStringLiteral("ERROR en número de movil para el Destino : ") + numero;
        return std::nullopt;
    }
    // The text is the message, or the contact's name: either goes to the platform.
    const QString texto = campoTexto.trimmed();
    if (const std::optional<Caracteres::Ajeno> ajeno = Caracteres::PrimeroAjeno(texto)) {
        imp.log << QStringLiteral("ERROR en el Texto para el Destino : ") + numero +
                       QStringLiteral(", el carácter ") + Caracteres::Nombre(texto, *ajeno) +
                       QStringLiteral(" no se puede enviar a la plataforma, Texto: ") + texto;
        return std::nullopt;
    }
    return LineaValida{qint64(*canal), numero, texto};
}

bool guardarLinea(Importacion &imp, LineaValida linea)
{
    db::Connection &cn = imp.cn;
    const QString &numero = linea.numero;
    QString &texto = linea.texto;
    bool resultado = false;
    if (!imp.soloContactos) {
        const bool ok = insertar(cn,
                                 QStringLiteral("Insert Into envios (Registro,Canal,Abonado,"
                                                "Mensaje,intento,Procedencia) values "
                                                "(?,?,?,?,2,1)"),
                                 {imp.registro(), linea.canal, numero, texto});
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
        bool ok = insertar(cn, sqlContacto, {linea.canal, numero, nombre});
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
            ok = insertar(cn, sqlContacto, {linea.canal, numero, nombre});
        }
        imp.log << (ok ? QStringLiteral("Contacto: ") : QStringLiteral("ERROR: Contacto: ")) +
                       texto +
                       (ok ? QStringLiteral(" Importado, Número: ")
                           : QStringLiteral(" NO Importado, Número: ")) +
                       numero;
        if (imp.lista != kSinLista &&
            insertar(cn, QStringLiteral("Insert into AboGrup (Abonado,Grupo) Values(?,?)"),
                     {numero, imp.lista})) {
            imp.log << QStringLiteral("Contacto: ") + texto + QStringLiteral(" Añadido a lista: ") +
                           QStringLiteral("%1").arg(int(imp.lista), 3, 10, QLatin1Char('0'));
        }
        // A message line counts by its message, queued whatever became of its contact: a total
        // that left it out would have the user import it, and send it, again.
        if (imp.soloContactos)
            resultado = ok;
    }
    return resultado;
}

std::optional<ListaNueva> planearLista(db::Connection &cn, QString &nombre, QString *rechazo)
{
    const agenda::NuevaLista nueva = agenda::SiguienteLista(cn, true);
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

void crearLista(db::Connection &cn, const ListaNueva &lista)
{
    cn.execute(QStringLiteral("Insert into Grupos (Grupo, Nombre) values (?, ?)"),
               {lista.numero, lista.nombre});
}

} // namespace importacion
