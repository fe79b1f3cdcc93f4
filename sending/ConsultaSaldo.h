#pragma once

#include "sending/mdoSendQuadrel.h"
#include "shell/Rutinas.h"

#include <QObject>
#include <QString>

#include <memory>

// A balance query is a job of the send batch's shape (see CicloEnvio.h): start() queues its
// first phase and returns; that phase reads what the query needs and hands the post to a worker,
// whose end resumes it on the main thread; it logs the reply, writes a stored account's row,
// and ends, opening the start gate, before anyone hears of the end. Whoever started it shows its
// boxes then, from finished(): no box holds the query, nor the query any box. Its values from
// the platform are its own, read from it in that signal.
class ConsultaSaldo final : public QObject
{
    Q_OBJECT
public:
    // A user and plain password, not stored; an empty host is the platform's default one.
    ConsultaSaldo(const QString &usuario, const QString &clave, const QString &host,
                  VentanaRutina ventana = nullptr);
    // A stored account, whose row takes the balance, the sender and the mobile of the reply.
    explicit ConsultaSaldo(qint16 canal, VentanaRutina ventana = nullptr);
    ~ConsultaSaldo() override;

    void start();

    // The balance text, "-1" refused, "-2" no usable reply; for a stored account also "0" when
    // there is no such account, "" when reading or writing its row fails.
    QString resultado() const;
    ValoresCuenta valores() const;
    // For a stored account whose password cannot be read here: what the box says (the key's
    // cause and its mend, as the box at opening); empty otherwise. Nothing was posted then.
    QString claveIlegible() const;

    // The query that runs now, if any.
    static ConsultaSaldo *actual();

Q_SIGNALS:
    void finished();

private:
    void preparar();
    void alVolver();
    void terminar();

    struct Datos;
    std::unique_ptr<Datos> d;
};
