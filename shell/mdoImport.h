#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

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
// sending/CicloEnvio.h): start() queues its first phase and returns; its lines are stored in one
// transaction, a slice at a time from the event loop, so the windows stay live and a close asked
// meanwhile is refused by the event loop, never inside the import; it ends, opening the start
// gate, before anyone hears of the end and before any box of its own. Everything it does is
// reported through log lines.
class TareaImportacion final : public QObject
{
    Q_OBJECT
public:
    TareaImportacion(const QString &ruta, bool soloContactos, bool borrarOrigen,
                     const QString &lista, bool agregarContactos);
    ~TareaImportacion() override;

    void start();
    // Lines were stored.
    bool guardado() const;

    // The import that runs now, if any.
    static TareaImportacion *actual();

Q_SIGNALS:
    void finished();

private:
    void preparar();
    void abrir();
    void tramo();
    void confirmada();
    void logTramo();
    void leido();
    void fallar();
    void terminar();
    void soltarCopia();

    struct Datos;
    std::unique_ptr<Datos> d;
};

// Starts an import; nothing when there is no file to name. The gate is the caller's to ask.
// lista: "-1" for none, an existing list's number, or the name of a new list.
TareaImportacion *msImportar(const QString &ruta, bool soloContactos, bool borrarOrigen,
                             const QString &lista, bool agregarContactos);
// True when at least one non-empty line was processed. lista may be replaced by the name of a
// list the import created.
bool ImportarFichero(const QString &rutaCopia, bool soloContactos, QString &lista,
                     bool agregarContactos);
bool ImportarLinea(const QVariant &canal, const QVariant &numero, const QVariant &texto,
                   qint16 lista, bool soloContactos, bool agregarContactos);
// The new list's number; 0 when refused.
qint16 CrearListaImportacion(const QString &nombre);
