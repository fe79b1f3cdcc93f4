#pragma once

#include "controls/ListaModel.h"
#include "runtime/db.h"

#include <utility>

// The send window's outbox list: Id, Fecha, Destinatario, Cuenta (Remitente), Mensaje. The Id
// sorts as a number and the date as a date.
class BandejaModelo : public ListaModel
{
public:
    explicit BandejaModelo(QObject *parent);

    // Fills the list anew from the outbox, room made for `previstas` rows. Throws db::Error: a
    // read that fails midway leaves the rows read so far.
    void rellenar(const db::Connection &c, int previstas);
    // The highest Id the last fill read; 0 for none.
    qint64 ultimoId() const { return m_ultimoId; }
    // Takes the rows of a list filled elsewhere, as ListaModel does, with their highest Id.
    void tomarFilas(BandejaModelo &otra)
    {
        ListaModel::tomarFilas(otra);
        std::swap(m_ultimoId, otra.m_ultimoId);
    }

    // A question about one row: `inicio`, then its message, number and date, a line each.
    QString pregunta(const QString &inicio, int fila) const;

protected:
    bool numericColumn(int column) const override { return column == 0; }
    QString display(int column, const QString &cellText) const override;

private:
    qint64 m_ultimoId = 0;
};
