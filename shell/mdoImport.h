#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace db {
class Connection;
}

// Text-file import of messages (the exchange file the send loop reads) and of contacts.

// What the chooser left in the settings for an import by hand: of messages (section "Import")
// or of contacts ("ImportUser").
struct AjustesImportacion
{
    QString ruta;
    QString lista;
    bool agregarContactos = false;
    // A path of three characters or fewer names no file: nothing is imported.
    bool hayFichero() const { return ruta.length() > 3; }
};
AjustesImportacion LeerAjustesImportacion(bool contactos);

// An import of a file through a working copy is a job of the send cycle's shape (see
// sending/CicloEnvio.h): start() queues its first phase and returns. Its reading, checks and
// writes run on a worker, on a connection of its own to the database open when it began, in
// short transactions between which the windows' saves get in: no statement of the windows' joins
// them, and its failure undoes none of the windows' work. The windows hear of it through log
// lines, a transaction's at a time; it ends, opening the start gate, before anyone hears of the
// end and before any box of its own.
class TareaImportacion final : public QObject
{
    Q_OBJECT
public:
    TareaImportacion(const QString &ruta, bool soloContactos, bool borrarOrigen,
                     const QString &lista, bool agregarContactos);
    ~TareaImportacion() override;

    void start();

    // A list this import makes under the list text it was given is the one the next import of
    // the same settings joins: its number replaces that text in the section's "Lista", unless
    // the user has chosen another meanwhile.
    void recordarListaEn(const QString &seccion);

    // The import that runs now, if any.
    static TareaImportacion *actual();

Q_SIGNALS:
    void finished();

private:
    void preparar();
    void hecho();
    void logTramo();
    void terminar();

    struct Datos;
    std::unique_ptr<Datos> d;
};

// Starts an import; nothing when there is no file to name. The gate is the caller's to ask.
// lista: "-1" for none, an existing list's number, or the name of a new list.
TareaImportacion *msImportar(const QString &ruta, bool soloContactos, bool borrarOrigen,
                             const QString &lista, bool agregarContactos);
bool ImportarLinea(const QVariant &canal, const QVariant &numero, const QVariant &texto,
                   qint16 lista, bool soloContactos, bool agregarContactos);
// The new list's number; 0 when refused.
qint16 CrearListaImportacion(const QString &nombre);

// Told the connection an import writes with, as it opens: tests limit it as a full disk would.
// Empty: nobody is told.
void ObservarConexionImportacion(std::function<void(db::Connection &)> observador);
