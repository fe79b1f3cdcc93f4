#pragma once

#include "runtime/db.h"
#include "shell/Rutinas.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// Publishing a local list to the platform as a web list, through the library's list
// synchronisation.
namespace publicacion {

// An account as the publication window offers it.
struct CuentaOfrecida
{
    qint64 canal = 0;
    QString nombre;
    QString saldo;
    bool principal = false;
};
// Every account in the table's order. Throws db::Error.
QList<CuentaOfrecida> Cuentas(const db::Connection &c);

// A list as the publication window shows it.
struct Lista
{
    QString nombre;
    QString contactos; // member count
};
// The list of that number; nothing when there is none. Throws db::Error, of kind MissingField
// when the database lacks a column.
std::optional<Lista> LeerLista(const db::Connection &c, qint64 grupo);

// What the publication needs of an account; all empty when there is no such account.
struct Cuenta
{
    QString usuario;
    QString clave; // as stored
    QString host;
    QString nombre; // for what is said of a password that cannot be read
};
// Throws db::Error.
Cuenta LeerCuenta(db::Connection &c, qint64 canal);

struct Resultado
{
    bool aceptada = false; // the platform's Resultado is exactly "1"
    QString cadd, cup, cerr;
};

} // namespace publicacion

// A list publication is a job of the send batch's shape (see sending/CicloEnvio.h): start()
// queues its first phase, which reads the members and hands the post to a worker; the worker
// also waits out the second the request went in, since the platform takes the request time to
// the second and the next request must not share it. Its end resumes the job, which reads the
// reply and ends, opening the start gate, before anyone hears of the end: whoever started it
// shows its result then, from finished().
class PublicacionLista final : public QObject
{
    Q_OBJECT
public:
    PublicacionLista(db::Connection &c, const publicacion::Cuenta &cuenta, qint64 grupo,
                     const QString &ltag, bool nborrar, VentanaRutina ventana);
    ~PublicacionLista() override;

    void start();
    const publicacion::Resultado &resultado() const;
    // Why it could not be asked or answered, when known: the library or the password could not
    // be had, the members could not be read.
    QString fallo() const;

Q_SIGNALS:
    void finished();

private:
    void preparar();
    void alVolver();
    void terminar();

    struct Datos;
    std::unique_ptr<Datos> d;
};

namespace publicacion {

// Starts sending every member of list `grupo`, numbered from 1, under the web list name `ltag`
// (emptied first when `nborrar`), and returns the job at once; nothing starts (nullptr) while a
// routine runs. `ventana`, the window that asks, refuses to close meanwhile.
PublicacionLista *Publicar(db::Connection &c, const Cuenta &cuenta, qint64 grupo,
                           const QString &ltag, bool nborrar, VentanaRutina ventana = nullptr);

} // namespace publicacion
