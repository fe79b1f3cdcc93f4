#pragma once

#include "runtime/db.h"
#include "sending/Trabajador.h"
#include "sending/ui/BandejaModelo.h"

#include <QObject>

class QTreeView;

#include <memory>

// A large outbox read again without holding the windows: its rows are read and sorted on a
// worker, through a connection of the reader's own to the same file, into a list of their own,
// and handed to the window's list in one step. Nothing here writes.
class RellenoBandeja final : public QObject
{
    Q_OBJECT
public:
    // Below this many rows the list is filled at once: the windows wait less than a fiftieth
    // of a second for it.
    static constexpr int kFilasAparte = 20000;

    // `vista` shows `destino`: the row chosen in it stays chosen across the handing over.
    RellenoBandeja(BandejaModelo *destino, QTreeView *vista);
    ~RellenoBandeja() override;

    // Reads the outbox of the database at `archivo`, room made for `previstas` rows. A read
    // asked for while one runs is read once that one is over.
    void pedir(const QString &archivo, int previstas);
    // Drops what is being read: the list was filled otherwise meanwhile.
    void descartar();
    bool enCurso() const { return m_enCurso; }

Q_SIGNALS:
    // The rows are in the list, `filas` of them, the highest Id `ultimo`. A read that fails
    // leaves the list as it was, as the timer's refill at once does.
    void tomadas(int filas, qint64 ultimo);

private:
    void empezar();
    void alVolver();

    BandejaModelo *m_destino;
    QTreeView *m_vista;
    std::unique_ptr<BandejaModelo> m_nuevo;
    db::Connection m_conexion;
    QString m_archivo;
    QString m_abierto;
    int m_previstas = 0;
    bool m_enCurso = false;
    bool m_otra = false;
    bool m_descartada = false;
    // Last: a reader deleted under its read waits for it before anything the read uses goes.
    Trabajador m_trabajador;
};
