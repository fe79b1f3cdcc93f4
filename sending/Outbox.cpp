#include "sending/Outbox.h"

#include "addressbook/Destinatarios.h"
#include "runtime/Clock.h"
#include "sending/Numeros.h"
#include "shell/mdoMain.h"

#include <QRegularExpression>

namespace outbox {

bool EsNumero(const QString &item)
{
    static const QRegularExpression numero(
        QStringLiteral(R"(^\s*[+-]?(\d+[.,]?\d*|[.,]\d+)([eE][+-]?\d+)?\s*$)"));
    return numero.match(item).hasMatch();
}

void Encolar(db::Connection &c, const QString &numero, const QString &mensaje, int canal)
{
    c.execute(QStringLiteral("Insert into envios (abonado,mensaje,intento,Registro,Canal) values "
                             "(?,?,2,?,?)"),
              {numero, mensaje, runtime::Clock::instance().now(), canal});
}

Resultado Anadir(db::Connection &c, const QString &destinos, const QString &mensaje, int canal,
                 bool soloContactos)
{
    Resultado r;
    auto rechazar = [&r](const QString &item) {
        if (!r.rechazados.isEmpty())
            r.rechazados += QLatin1Char(';');
        r.rechazados += item;
    };
    const QStringList items = destinos.split(QLatin1Char(';'));
    for (QString item : items) {
        bool esContacto = false;
        try {
            const QString numero = destinatarios::BuscarAlias(c, item);
            if (!numero.isEmpty()) {
                item = numero;
                esContacto = true;
            }
        } catch (const db::Error &) {
            // A lookup that fails is no match: the item is judged as typed.
        }
        if (!EsNumero(item)) {
            msLog(QStringLiteral("Contacto no encontrado --> ") + item);
            rechazar(item);
            continue;
        }
        if (!esContacto && soloContactos) {
            msLog(QStringLiteral(
                      "Número no válido. Solo se permite enviar a Contactos dados de alta --> ") +
                  item);
            rechazar(item);
            continue;
        }
        const QString numero = Numeros::normalizarVentana(item);
        if (!Numeros::esValidoVentana(numero)) {
            msLog(QStringLiteral("Número no válido --> ") + numero);
            rechazar(numero);
            continue;
        }
        try {
            Encolar(c, numero, mensaje, canal);
            ++r.encolados;
        } catch (const db::Error &e) {
            // The row could not be written: keep the recipient in the line so that the message
            // is not lost without a word; the other recipients still go.
            msLog(QStringLiteral("No se pudo guardar el mensaje --> ") + numero +
                  QStringLiteral(" (") + e.description() + QLatin1Char(')'));
            rechazar(numero);
        }
    }
    return r;
}

bool SoloContactos(db::Connection &c)
{
    try {
        const db::Recordset rs =
            c.query(QStringLiteral("select solocontactos from opciones where id=1"));
        return rs.RecordCount() == 1 && rs.field(0).toInt() != 0;
    } catch (const db::Error &) {
        return false;
    }
}

bool ExisteCuenta(db::Connection &c, int canal)
{
    return c.scalar(QStringLiteral("select count(*) from canales where canal = ?"), {canal})
               .toInt() > 0;
}

} // namespace outbox
