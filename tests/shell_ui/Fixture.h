#pragma once

#include "../support/ModalDriver.h"
#include "runtime/Clock.h"
#include "runtime/Forms.h"
#include "runtime/ProgramFolder.h"
#include "runtime/ScriptedDialogs.h"
#include "runtime/Settings.h"
#include "runtime/ShellOpen.h"
#include "runtime/db.h"
#include "shell/mdoMain.h"
#include "shell/ui/mdiMain.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

// Every test starts from a fresh program folder, settings folder and shipped database, with
// scripted dialogs, a recorder for opened addresses and for the routines windows call by name.
struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<runtime::ScriptedDialogs> dialogs;
    QStringList opened;
    QStringList calls;
    QList<QVariantList> callArgs;
    QList<int> exits;
    std::vector<runtime::Forms::ScopedAction> acciones;

    // Routines that belong to other parts of the program, recorded instead of run.
    inline static const QStringList kRecorded = {"frmEnvio.Show",
                                                 "frmHEnvios.Show",
                                                 "frmMenPro.Show",
                                                 "frmMenAuto.Show",
                                                 "frmAbonados.Show",
                                                 "frmGrupos.Show",
                                                 "frmCanales.Show",
                                                 "frmWinfo.ShowModal",
                                                 "frmweb.Load",
                                                 "frmweb.msPosicionar",
                                                 "frmweb.cargarfondo",
                                                 "frmTipoRegistro.ShowModal",
                                                 "frmNewCanal.PrepararEdicion",
                                                 "clsTareasPendientes.ReLoad",
                                                 "clsTareasPendientes.PendientesEnviar",
                                                 "frmEnvio.msEstadoEnvio"};

    Fixture()
    {
        QDir(dir.path()).mkpath(QStringLiteral("cfg"));
        runtime::setProgramFolder(dir.path());
        runtime::Settings::setFolder(dir.filePath(QStringLiteral("cfg")));
        dialogs = std::make_unique<runtime::ScriptedDialogs>();
        runtime::setShellOpener([this](const QString &t) {
            opened << t;
            return true;
        });
        mdiMain::setSalida([this](int code) { exits << code; });
        mdiMain::setBandejaDisponible(false);
        for (const QString &name : kRecorded) {
            acciones.emplace_back(name, [this, name](const QVariantList &args) {
                calls << name;
                callArgs << args;
                return QVariant();
            });
        }
        sClaveAcceso = QString::fromLatin1(kSinClaveAcceso);
        cnBaseDatos().close();
    }

    ~Fixture()
    {
        // A window closed by the test may wait for its deferred deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        runtime::Forms::unload<mdiMain>();
        cnBaseDatos().close();
        runtime::setShellOpener({});
        mdiMain::setSalida({});
        mdiMain::setBandejaDisponible(std::nullopt);
        dialogs.reset();
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    // A database file made from a schema script (the shipped schema by default).
    QString makeDb(const QString &name = QStringLiteral("mensajes.mdb"),
                   const QString &script = QStringLiteral(CVM_SOURCE_DIR "/resources/schema.sql"),
                   const QString &extra = {})
    {
        const QString file = path(name);
        QFile::remove(file);
        QFile s(script);
        s.open(QIODevice::ReadOnly);
        QString reason;
        if (!db::createDatabase(file, QString::fromUtf8(s.readAll()) + extra, &reason))
            qFatal("cannot make %s: %s", qPrintable(file), qPrintable(reason));
        return file;
    }

    QString makeOldDb(const QString &name)
    {
        return makeDb(name, QStringLiteral(CVM_SOURCE_DIR "/tests/fixtures/old-schema.sql"));
    }

    // The main window, created and shown the way the start procedure does; a default database
    // file is shipped unless the test says otherwise.
    mdiMain *showMain(bool shipDefault = true)
    {
        if (shipDefault && !QFile::exists(path(QStringLiteral("mensajes.mdb"))))
            makeDb();
        mdiMain *main = runtime::Forms::get<mdiMain>();
        main->show();
        return main;
    }

    int count(const QString &name) const { return int(calls.count(name)); }

    // Only these routines recorded, each call kept: the child windows themselves open.
    void grabarSolo(std::initializer_list<const char *> nombres)
    {
        acciones.clear();
        for (const char *name : nombres)
            acciones.emplace_back(QLatin1String(name), [this, name](const QVariantList &) {
                calls << QLatin1String(name);
                return QVariant();
            });
    }

    // The principal account the child windows list.
    static void cuentaEmpresa()
    {
        cnBaseDatos().execute(QStringLiteral(
            "insert into Canales (Canal, Nombre, Usuario, Clave, Saldo, Principal) values "
            "(1, 'Empresa', 'u', 'c', 150, 1)"));
    }
};

// The password prompt answered with a text.
inline ModalDriver::Handler typePassword(const QString &text)
{
    return [text](QWidget *w) {
        w->findChild<QLineEdit *>(QStringLiteral("Text1"))->setText(text);
        w->findChild<QPushButton *>(QStringLiteral("cmdAñadir"))->click();
    };
}

inline ModalDriver::Handler clickButton(const QString &name)
{
    return [name](QWidget *w) { w->findChild<QPushButton *>(name)->click(); };
}
