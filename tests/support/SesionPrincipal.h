#pragma once

#include "support/EntornoBase.h"
#include "support/ModalDriver.h"
#include "support/PlatformSim.h"

#include "accounts/mdoCanales.h"
#include "runtime/Forms.h"
#include "sending/ui/frmEnvio.h"
#include "shell/Rutinas.h"
#include "shell/ui/mdiMain.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace cvm::test {

template <class T> T *hijo(QWidget *w, const char *name)
{
    T *child = w->findChild<T *>(QString::fromUtf8(name));
    if (!child)
        qFatal("no child %s", name);
    return child;
}

inline ModalDriver::Handler pulsar(const char *boton)
{
    return [boton](QWidget *w) { hijo<QPushButton>(w, boton)->click(); };
}

// The program as a user meets it against the substitute platform: the main window shown as
// the start procedure shows it, on a fresh program folder and database for every test. A suite
// inherits it and calls its steps from its own initTestCase, init, cleanup and cleanupTestCase.
struct SesionPrincipal
{
    std::unique_ptr<PlatformSim> sim;
    std::unique_ptr<EntornoBase> env;

    // Every test but the one that leaves the program keeps it running.
    static void salidaInesperada(int code)
    {
        QFAIL(qPrintable(QStringLiteral("the program ended with %1").arg(code)));
    }

    // Once `sim` runs.
    void arrancar()
    {
        qputenv("CVM_MESSAGE_HOST", sim->host().toUtf8());
        mdiMain::setSalida(salidaInesperada);
        mdiMain::setBandejaDisponible(false);
    }

    void preparar()
    {
        sim->reset();
        env = std::make_unique<EntornoBase>(QDateTime(QDate(2026, 12, 14), QTime(9, 30, 0)));
        env->crearBase(QStringLiteral(CVM_SOURCE_DIR "/resources/schema.sql"));
        sClaveAcceso = QString::fromLatin1(kSinClaveAcceso);
    }

    // A test may have pointed the program elsewhere; the next one finds the platform again.
    void recoger()
    {
        // A routine the test left running (the start-up balance check) ends on its database.
        if (!QTest::qWaitFor([] { return !RutinaEnCurso::enCurso(); }, 30000))
            qFatal("a routine does not end");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Closing the main window takes its children with it.
        QList<QPointer<QWidget>> ventanas;
        for (QWidget *w : runtime::Forms::loaded())
            ventanas << w;
        for (const QPointer<QWidget> &w : ventanas)
            delete w.data();
        QApplication::processEvents();
        qputenv("CVM_MESSAGE_HOST", sim->host().toUtf8());
        env.reset();
    }

    void terminar()
    {
        mdiMain::setSalida({});
        mdiMain::setBandejaDisponible(std::nullopt);
        sim.reset();
    }

    // An account as the first-run setup stores it, on a user of the platform.
    void cuenta(int canal, const QString &nombre, const QString &usuario, int principal)
    {
        EntornoBase::exec(
            QStringLiteral("insert into Canales (Canal, Nombre, MaxMen, Host, Puerto, Usuario, "
                           "Clave, Saldo, Principal, Remitente) values (?, ?, 160, ?, 80, ?, ?, "
                           "100, ?, '')"),
            {canal, nombre, QStringLiteral("HTTP://") + sim->host(), usuario,
             Canales::ClaveGuardada(usuario), principal});
    }

    static mdiMain *mostrarPrincipal()
    {
        mdiMain *main = runtime::Forms::get<mdiMain>();
        main->show();
        QApplication::processEvents();
        // The start procedure's balance check goes on after the window shows: it is over before
        // the test acts, as it is before the user usually does.
        if (!QTest::qWaitFor([] { return !RutinaEnCurso::enCurso(); }, 30000))
            qFatal("the start-up balance check does not end");
        return main;
    }

    static frmEnvio *abrirEnvio()
    {
        runtime::Forms::run(QStringLiteral("frmEnvio.Show"));
        frmEnvio *w = runtime::Forms::find<frmEnvio>();
        if (!w)
            qFatal("the send window did not open");
        return w;
    }
};

} // namespace cvm::test
