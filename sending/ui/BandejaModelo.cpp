/*
 * Fills the outbox list from the cursor that outbox::LeerBandeja returns, storing five cells per
 * row: Id, date, recipient (cursor column 4), account with its sender, and message (cursor column
 * 5). The date is stored in sortable form and only turned into the short form when it is
 * displayed. The fill also keeps the highest Id it read.
 */
#include "sending/ui/BandejaModelo.h"

#include "sending/Outbox.h"

BandejaModelo::BandejaModelo(QObject *parent)
    : ListaModel({QStringLiteral("Id"), QStringLiteral("Fecha"), QStringLiteral("Destinatario"),
                  QStringLiteral("Cuenta (Remitente)"), QStringLiteral("Mensaje")},
                 5, parent)
{}

void BandejaModelo::rellenar(const db::Connection &c, int previstas)
{
    const std::unique_ptr<db::Cursor> cursor = outbox::LeerBandeja(c);
    db::Cursor &filas = *cursor;
    // The list and m_ultimoId are reset before reading, so a read that fails leaves only the rows
    // from this fill.
    clear(previstas);
    m_ultimoId = 0;
    auto celda = [this, &filas](int i) {
        const QByteArrayView v = filas.text(i);
        appendCell(v.data(), int(v.size()));
    };
    QByteArray cuenta;
    try {
        while (filas.next()) {
            celda(0);
            m_ultimoId = qMax(m_ultimoId, filas.integer(0));
            // The date is kept as stored, which sorts as time does, and shown the short way.
            const QByteArrayView fecha = filas.text(1);
            // Text at least 19 bytes long with dashes at positions 4 and 7 is taken as already
            // stored in yyyy-MM-dd form. Anything else is parsed by db::toDateTime and rewritten
            // in that form, or kept as read when it does not parse.
            if (fecha.size() >= 19 && fecha.at(4) == '-' && fecha.at(7) == '-') {
                appendCell(fecha.data(), int(fecha.size()));
            } else {
                const QString texto = QString::fromUtf8(fecha);
                const QDateTime dt = db::toDateTime(texto);
                appendCell(dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                        : texto);
            }
            celda(4);
            // Example: account "acct " with sender "info" is stored as "acct (info)", and an empty
            // sender leaves "acct".
            cuenta = filas.text(2).toByteArray().trimmed();
            const QByteArray remitente = filas.text(3).toByteArray().trimmed();
            if (!remitente.isEmpty())
                cuenta += " (" + remitente + ")";
            appendCell(cuenta.constData(), int(cuenta.size()));
            celda(5);
        }
    } catch (const db::Error &) {
        endFill();
        throw;
    }
    endFill();
}

QString BandejaModelo::display(int column, const QString &cellText) const
{
    // Only the date column is reformatted, so the stored text that sorting compares stays
    // unchanged.
    if (column != 1)
        return cellText;
    const QByteArray fecha = cellText.toUtf8();
    return outbox::FechaBandeja(fecha.constData(), int(fecha.size()));
}

QString BandejaModelo::pregunta(const QString &inicio, int fila) const
{
    // Reads columns 4, 2 and 1 of the shown row: the message, the recipient and the date.
    const QString crlf = QStringLiteral("\r\n");
    return inicio + crlf + QStringLiteral("Mensaje: ") + text(fila, 4) + crlf +
           QStringLiteral("Terminal: ") + text(fila, 2) + crlf + QStringLiteral("De fecha : ") +
           text(fila, 1);
}
