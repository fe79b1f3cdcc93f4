/*
 * Gives each test its own temporary program folder and settings folder, copies the shipped
 * database into it, opens the shared connection on that copy and clears the log. The destructor
 * undoes this in reverse: it deletes every loaded form, lets pending events run, then closes the
 * connection. The members are declared in an order the constructor and destructor depend on. The
 * helpers run statements and counts on the shared connection, and turn log lines into bare text
 * for comparisons.
 */
#pragma once

// Every test starts from a fresh program folder, settings, a copy of the shipped database,
// scripted dialogs and a clock standing still.

#include "runtime/Clock.h"
#include "runtime/Forms.h"
#include "runtime/ProgramFolder.h"
#include "runtime/ScriptedDialogs.h"
#include "runtime/Settings.h"
#include "shell/LogModel.h"
#include "shell/mdoMain.h"
#include "tests/support/ModalDriver.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

class Entorno
{
public:
    // The default moment, 5 March 2024 at 10:30:15, is the same timestamp the queue helpers write
    // into registro.
    explicit Entorno(const QDateTime &ahora = QDateTime(QDate(2024, 3, 5), QTime(10, 30, 15)))
        : reloj(ahora), relojPuesto(reloj)
    {
        runtime::setProgramFolder(dir.path());
        runtime::Settings::setFolder(dir.filePath(QStringLiteral("config")));
        ruta = dir.filePath(QStringLiteral("mensajes.mdb"));
        QFile::copy(QStringLiteral(CVM_BINARY_DIR "/bin/mensajes.mdb"), ruta);
        // The copy is made readable and writable by its owner, whatever permissions it carried, so
        // tests can change it.
        QFile::setPermissions(ruta, QFile::ReadOwner | QFile::WriteOwner);
        if (!cnBaseDatos().open(ruta))
            qFatal("cannot open the test database");
        logModel().clear();
    }
    ~Entorno()
    {
        // Forms go first and queued events are processed before the connection closes, so nothing
        // left over runs against a closed database.
        for (QWidget *w : runtime::Forms::loaded())
            delete w;
        QApplication::processEvents();
        cnBaseDatos().close();
    }

    void sql(const QString &statement, const QVariantList &params = {})
    {
        cnBaseDatos().execute(statement, params);
    }
    int cuenta(const QString &query, const QVariantList &params = {})
    {
        return cnBaseDatos().scalar(query, params).toInt();
    }
    void cuentaPrincipal(int canal = 1, const QString &nombre = QStringLiteral("Empresa"),
                         const QString &tini = {}, const QString &tfin = {})
    {
        sql(QStringLiteral("insert into Canales (Canal, Nombre, Usuario, Clave, Saldo, Principal, "
                           "Remitente, tini, tfin) values (?,?,'u','c',150,1,'',?,?)"),
            {canal, nombre, tini, tfin});
    }
    void contacto(const QString &numero, const QString &alias, int canal = 1)
    {
        sql(QStringLiteral("insert into Abonados (Codigo, Alias, Comentario, Canal) values "
                           "(?,?,'',?)"),
            {numero, alias, canal});
    }
    QStringList lineasLog() const
    {
        QStringList out;
        for (const QString &l : logModel().lines())
            out << l.mid(l.indexOf(QStringLiteral(" - ")) + 3);
        return out;
    }

    // Runs an action that opens a modal window of ours, and acts on that window once it is up
    // (the action may let events run before it opens the window).
    static void conModal(const std::function<void(QWidget *)> &actuar,
                         const std::function<void()> &abrir)
    {
        // The driver is set up before the action runs so it is ready when the modal opens; the
        // check fails if it never acted.
        ModalDriver driver({actuar});
        abrir();
        QVERIFY(driver.done());
    }

    // Declared first, so its path exists before the constructor body uses it and it is removed
    // only after everything else is gone.
    QTemporaryDir dir;
    QString ruta;
    runtime::ScriptedDialogs dialogos;
    runtime::FixedClock reloj;
    // Declared after reloj so it is built from an already constructed clock and is destroyed
    // before it.
    runtime::ScopedClock relojPuesto;
};
