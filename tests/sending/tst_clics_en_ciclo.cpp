// Clicks and keys made while a batch is posted: the windows stay live, and each action acts on
// what it was aimed at or is refused with the notice that a send is under way. Nothing is held
// back to act later on whatever stands there by then.
#include "Plataforma.h"

#include "accounts/ui/frmCanales.h"
#include "accounts/ui/frmNewCanal.h"
#include "runtime/Forms.h"
#include "sending/mdoSendQuadrel.h"
#include "sending/ui/frmEnvio.h"
#include "sending/ui/frmHEnvios.h"
#include "shell/mdoDB.h"
#include "shell/ui/mdiMain.h"
#include "support/ModalDriver.h"
#include "support/TestMain.h"

#include "controls/ListaModel.h"
#include "controls/crtAutoComplete.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <atomic>
#include <functional>
#include <memory>

namespace {

const QString kAviso = QStringLiteral("Corvane Dadovezo SMS está ahora mismo realizando un envío.");

// A database with a batch of two messages for account 1 (principal), a message for account 2
// and an old sent one, the main window shown with the send window in it, and the post of
// account 1's batch answered slowly.
struct Escena
{
    Plataforma p;
    qint64 lote0 = 0, lote1 = 0, fuera = 0;
    mdiMain *main = nullptr;
    frmEnvio *envio = nullptr;

    Escena()
    {
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        p.cuenta(2, QStringLiteral("demo"), QStringLiteral("demo"), 0, {}, 0,
                 QStringLiteral("Otra"));
        lote0 = Plataforma::encolar(1, QStringLiteral("612345670"), QStringLiteral("m0"));
        lote1 = Plataforma::encolar(1, QStringLiteral("612345671"), QStringLiteral("m1"));
        fuera = Plataforma::encolar(2, QStringLiteral("612345672"), QStringLiteral("m2"));
        Plataforma::exec(QStringLiteral(
            "insert into HEnvios (Abonado, Registro, Mensaje, Resultado, Canal, crem) values "
            "('0034612345679', '2026-12-01 08:00:00', 'viejo', 'Enviado', 1, 'Cuenta_demo')"));
        main = runtime::Forms::get<mdiMain>();
        main->show();
        if (!QTest::qWaitForWindowExposed(main))
            qFatal("the main window does not show");
        main->Timer1->stop();
        runtime::Forms::run(QStringLiteral("frmEnvio.Show"));
        envio = runtime::Forms::find<frmEnvio>();
        if (!envio)
            qFatal("the send window does not open");
        envio->Timer1->stop();
        p.dialogs.clear();
    }

    ~Escena()
    {
        // The main window takes its children with it.
        QList<QPointer<QWidget>> ventanas;
        for (QWidget *w : runtime::Forms::loaded())
            ventanas << w;
        for (const QPointer<QWidget> &w : ventanas)
            delete w.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Runs one cycle; `actuar` runs once while account 1's post waits for its reply.
    void cicloCon(const std::function<void()> &actuar)
    {
        const qsizetype antes = p.sim.messageRequests().size();
        lento();
        bool hecho = false;
        QTimer reloj;
        reloj.setInterval(5);
        QObject::connect(&reloj, &QTimer::timeout, [&] {
            if (hecho || estadoEnvio().canalLote != 1 || p.sim.messageRequests().size() == antes)
                return;
            hecho = true;
            actuar();
        });
        reloj.start();
        SendMessage();
        reloj.stop();
        QVERIFY2(hecho, "the action never ran during the post");
    }

    // Account 1's post gets its reply late.
    void lento()
    {
        if (!p.sim.setFault(QStringLiteral("slow"), 1, {{"ms", 700}}))
            qFatal("platform-sim: no slow reply");
    }

    int filaDe(qint64 id) const
    {
        for (int r = 0; r < envio->modelo->rowCount(); ++r) {
            if (envio->modelo->text(r, 0) == QString::number(id))
                return r;
        }
        return -1;
    }

    void clicEnFila(qint64 id) const
    {
        const int fila = filaDe(id);
        QVERIFY(fila >= 0);
        QTreeView *lista = envio->ListView1;
        QTest::mouseClick(lista->viewport(), Qt::LeftButton, {},
                          lista->visualRect(envio->modelo->index(fila, 1)).center());
    }

    QString seleccionado() const
    {
        const QModelIndexList filas = envio->ListView1->selectionModel()->selectedRows();
        return filas.isEmpty() ? QString() : envio->modelo->text(filas.first().row(), 0);
    }

    // A menu item of the main window, clicked where it shows.
    void menu(const char *clave) const
    {
        QAction *accion = main->findChild<QAction *>(QLatin1String(clave));
        QVERIFY(accion);
        QMenu *menu = nullptr;
        for (QObject *o : accion->associatedObjects()) {
            if (auto *m = qobject_cast<QMenu *>(o))
                menu = m;
        }
        QVERIFY(menu);
        menu->popup(QPoint(0, 0));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(accion).center());
    }

    // The accounts window open, with an account clicked in its list.
    frmCanales *cuentas(const QString &nombre) const
    {
        runtime::Forms::run(QStringLiteral("frmCanales.Show"));
        auto *w = runtime::Forms::find<frmCanales>();
        if (!w)
            return nullptr;
        const QList<QTreeWidgetItem *> items = w->ListView1->findItems(nombre, Qt::MatchExactly, 0);
        if (items.size() != 1)
            return nullptr;
        QTest::mouseClick(w->ListView1->viewport(), Qt::LeftButton, {},
                          w->ListView1->visualItemRect(items.first()).center());
        return w;
    }

    QStringList avisos() const { return p.dialogs.texts().filter(kAviso); }
};

struct Caso
{
    const char *nombre;
    bool rechazado;
    std::function<void(Escena &)> actuar;
    // Checked once the cycle is over.
    std::function<void(Escena &)> despues;
};

QList<Caso> casos()
{
    return {
        {"delete a message of the batch", true,
         [](Escena &e) {
             e.clicEnFila(e.lote0);
             e.p.dialogs.queueAnswer(runtime::Answer::Yes);
             QTest::mouseClick(e.envio->cmdEliminar, Qt::LeftButton);
         },
         [](Escena &) {}},
        {"delete a message outside the batch", false,
         [](Escena &e) {
             e.clicEnFila(e.fuera);
             e.p.dialogs.queueAnswer(runtime::Answer::Yes);
             QTest::mouseClick(e.envio->cmdEliminar, Qt::LeftButton);
             QCOMPARE(Plataforma::scalar(QStringLiteral("select count(*) from envios where Id=?"),
                                         {e.fuera})
                          .toInt(),
                      0);
         },
         [](Escena &e) {
             // Gone before its account's turn: never posted.
             QCOMPARE(e.p.sim.messages().size(), 2);
         }},
        {"change a message of the batch", true,
         [](Escena &e) {
             e.clicEnFila(e.lote1);
             e.p.dialogs.queueAnswer(runtime::Answer::Yes);
             QTest::mouseClick(e.envio->cmdModificar, Qt::LeftButton);
         },
         [](Escena &e) { QCOMPARE(e.envio->txtMensaje->toPlainText(), QString()); }},
        {"change a message outside the batch", false,
         [](Escena &e) {
             e.clicEnFila(e.fuera);
             e.p.dialogs.queueAnswer(runtime::Answer::Yes);
             QTest::mouseClick(e.envio->cmdModificar, Qt::LeftButton);
             QCOMPARE(e.envio->txtMensaje->toPlainText(), QStringLiteral("m2"));
         },
         [](Escena &e) { QCOMPARE(e.p.sim.messages().size(), 2); }},
        {"empty the outbox", true,
         [](Escena &e) {
             e.p.dialogs.queueAnswer(runtime::Answer::Yes);
             QTest::mouseClick(e.envio->cmdEliminarTodos, Qt::LeftButton);
         },
         [](Escena &e) { QCOMPARE(e.p.sim.messages().size(), 3); }},
        {"send all: the typed message is queued, the forced send refused", true,
         [](Escena &e) {
             e.envio->crtAutoComplete1->setTexto(QStringLiteral("612345673"));
             QTest::keyClicks(e.envio->txtMensaje, QStringLiteral("nuevo"));
             QTest::mouseClick(e.envio->cmdEnviar, Qt::LeftButton);
             QCOMPARE(Plataforma::scalar(
                          QStringLiteral("select count(*) from envios where Mensaje='nuevo'"))
                          .toInt(),
                      1);
         },
         [](Escena &) {}},
        {"typed text stays in its box", false,
         [](Escena &e) {
             e.envio->txtMensaje->setFocus();
             QTest::keyClicks(e.envio->txtMensaje, QStringLiteral("hola"));
             QCOMPARE(e.envio->txtMensaje->toPlainText(), QStringLiteral("hola"));
         },
         [](Escena &e) { QCOMPARE(e.envio->txtMensaje->toPlainText(), QStringLiteral("hola")); }},
        {"the selected message stays selected when the list is read again", false,
         [](Escena &e) {
             // Newest first: a message queued now comes in above the chosen one.
             QTest::mouseClick(
                 e.envio->ListView1->header()->viewport(), Qt::LeftButton, {},
                 QPoint(e.envio->ListView1->header()->sectionViewportPosition(0) + 5, 5));
             e.clicEnFila(e.fuera);
             const int antes = e.filaDe(e.fuera);
             Plataforma::encolar(2, QStringLiteral("612345674"), QStringLiteral("m4"));
             runtime::Forms::run(QStringLiteral("frmEnvio.msActualizaLista"));
             QCOMPARE(e.envio->modelo->rowCount(), 4);
             QVERIFY(e.filaDe(e.fuera) != antes);
             QCOMPARE(e.seleccionado(), QString::number(e.fuera));
         },
         [](Escena &) {}},
        {"choose another database", true, [](Escena &e) { e.menu("keyBD"); },
         [](Escena &e) {
             QCOMPARE(cnBaseDatos().path(), QFileInfo(e.p.rutaBase()).absoluteFilePath());
         }},
        {"manual import", true, [](Escena &e) { e.menu("keyImportar"); },
         [](Escena &) {
             QCOMPARE(Entorno::log().filter(QStringLiteral("importacion")), QStringList());
         }},
        {"delete the account being sent from", true,
         [](Escena &e) {
             frmCanales *cuentas = e.cuentas(QStringLiteral("Cuenta_demo"));
             QVERIFY(cuentas);
             e.p.dialogs.queueAnswer(runtime::Answer::Yes);
             QTest::mouseClick(cuentas->cmdDelete, Qt::LeftButton);
         },
         [](Escena &) {
             QCOMPARE(Plataforma::scalar(QStringLiteral("select count(*) from canales where "
                                                        "canal=1"))
                          .toInt(),
                      1);
         }},
        {"save the account being sent from", true,
         [](Escena &e) {
             frmCanales *cuentas = e.cuentas(QStringLiteral("Cuenta_demo"));
             QVERIFY(cuentas);
             // The editor is modal: its own loop runs inside the cycle's wait.
             bool guardado = false;
             ModalDriver editor({[&](QWidget *w) {
                 auto *editor = qobject_cast<frmNewCanal *>(w);
                 QVERIFY(editor);
                 editor->txtNombre->setText(QStringLiteral("Renombrada"));
                 QTest::mouseClick(editor->cmdAceptar, Qt::LeftButton);
                 // Refused: the editor stays open with what was typed.
                 guardado = !editor->isVisible();
                 editor->reject();
             }});
             QTest::mouseClick(cuentas->cmdEdit, Qt::LeftButton);
             QVERIFY(editor.done());
             QVERIFY(!guardado);
         },
         [](Escena &) {
             QCOMPARE(Plataforma::scalar(QStringLiteral("select Nombre from canales where "
                                                        "canal=1"))
                          .toString(),
                      QStringLiteral("Cuenta_demo"));
         }},
        {"resend from the history", false,
         [](Escena &e) {
             runtime::Forms::run(QStringLiteral("frmHEnvios.Show"));
             auto *historico = runtime::Forms::find<frmHEnvios>();
             QVERIFY(historico);
             QCOMPARE(historico->modelo->rowCount(), 1);
             QTreeView *lista = historico->ListView1;
             QTest::mouseClick(lista->viewport(), Qt::LeftButton, {},
                               lista->visualRect(historico->modelo->index(0, 1)).center());
             e.p.dialogs.queueAnswer(runtime::Answer::Yes);
             QTest::mouseClick(historico->XPButton2, Qt::LeftButton);
             QCOMPARE(Plataforma::scalar(
                          QStringLiteral("select count(*) from envios where Mensaje='viejo'"))
                          .toInt(),
                      1);
         },
         [](Escena &) {}},
    };
}

} // namespace

class tst_clics_en_ciclo final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void actionsWhileABatchIsPosted_data()
    {
        QTest::addColumn<int>("caso");
        const QList<Caso> c = casos();
        for (int i = 0; i < c.size(); ++i)
            QTest::newRow(c.at(i).nombre) << i;
    }

    void actionsWhileABatchIsPosted()
    {
        QFETCH(int, caso);
        const Caso c = casos().at(caso);
        Escena e;
        e.cicloCon([&] {
            c.actuar(e);
            if (QTest::currentTestFailed())
                return;
            // Said at once, while the batch is still in flight.
            QCOMPARE(e.avisos().size(), c.rechazado ? 1 : 0);
        });
        if (QTest::currentTestFailed())
            return;
        // The cycle went on as if nothing had been clicked: the batch went once.
        QCOMPARE(Plataforma::scalar(
                     QStringLiteral("select count(*) from HEnvios where Mensaje in ('m0','m1')"))
                     .toInt(),
                 2);
        QCOMPARE(e.avisos().size(), c.rechazado ? 1 : 0);
        c.despues(e);
    }

    // The user keeps a dialog open while the reply comes in: the cycle resumes only once it is
    // closed, but the accepted reply is on disk meanwhile, so a kill then does not post the
    // batch again.
    void replyKeptWhileADialogHoldsTheCycle()
    {
        Escena e;
        const QString guardada = cnBaseDatos().path() + QStringLiteral("-pendiente");
        bool enDisco = false;
        int enHistorico = -1;
        e.cicloCon([&] {
            QDialog dialogo(e.main);
            QTimer mirar;
            mirar.setInterval(5);
            QObject::connect(&mirar, &QTimer::timeout, [&] {
                if (QFile::exists(guardada))
                    dialogo.accept();
            });
            QTimer::singleShot(5000, &dialogo, &QDialog::reject);
            mirar.start();
            enDisco = dialogo.exec() == QDialog::Accepted;
            enHistorico = Plataforma::scalar(QStringLiteral("select count(*) from HEnvios where "
                                                            "Mensaje in ('m0','m1')"))
                              .toInt();
        });
        QVERIFY2(enDisco, "the reply stayed in memory while the dialog was open");
        QCOMPARE(enHistorico, 0);
        // Applied once the dialog closed, and its file gone.
        QCOMPARE(Plataforma::scalar(
                     QStringLiteral("select count(*) from HEnvios where Mensaje in ('m0','m1')"))
                     .toInt(),
                 2);
        QVERIFY(!QFile::exists(guardada));
        QCOMPARE(e.p.sim.messages().size(), 3);
    }

    // Whoever starts the cycle, the main window says it runs, and stops saying so after.
    void mainWindowShowsTheCycle_data()
    {
        QTest::addColumn<bool>("enviarTodo");
        QTest::newRow("timer") << false;
        QTest::newRow("send all") << true;
    }

    void mainWindowShowsTheCycle()
    {
        QFETCH(bool, enviarTodo);
        Escena e;
        QCOMPARE(e.main->lblEnvio->text(), QString());
        QString durante;
        Qt::CursorShape cursor = Qt::ArrowCursor;
        bool visto = false;
        QTimer reloj;
        reloj.setInterval(5);
        QObject::connect(&reloj, &QTimer::timeout, [&] {
            if (visto || estadoEnvio().canalLote != 1)
                return;
            visto = true;
            durante = e.main->lblEnvio->text();
            cursor = e.main->cursor().shape();
        });
        reloj.start();
        e.lento();
        if (enviarTodo)
            QTest::mouseClick(e.envio->cmdEnviar, Qt::LeftButton);
        else
            e.main->msForzarEnvio();
        reloj.stop();
        QVERIFY(visto);
        QCOMPARE(durante, QStringLiteral("Enviando Dadovezo ..."));
        QCOMPARE(cursor, Qt::BusyCursor);
        QCOMPARE(e.main->lblEnvio->text(), QString());
        QCOMPARE(e.main->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(e.p.sim.messages().size(), 3);
    }
    // Other platform exchanges (a balance query, a list publication) keep the windows out: a
    // busy cursor shows and a click made meanwhile is dropped, never delivered afterwards to
    // whatever stands at its place then.
    void heldStepDropsInputUnderABusyCursor()
    {
        QWidget ventana;
        auto *boton = new QPushButton(QStringLiteral("Eliminar"), &ventana);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        int clics = 0;
        QObject::connect(boton, &QPushButton::clicked, [&clics] { ++clics; });

        std::atomic<bool> suelta{false};
        Qt::CursorShape durante = Qt::ArrowCursor;
        QTimer::singleShot(0, [&] {
            if (const QCursor *c = QApplication::overrideCursor())
                durante = c->shape();
            QTest::mouseClick(boton, Qt::LeftButton);
            suelta = true;
        });
        sinBloquear([&suelta] {
            while (!suelta)
                QThread::msleep(1);
        });
        QCoreApplication::processEvents();
        QCOMPARE(durante, Qt::WaitCursor);
        QCOMPARE(clics, 0);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QTest::mouseClick(boton, Qt::LeftButton);
        QCOMPARE(clics, 1);
    }
};

CVM_TEST_MAIN(tst_clics_en_ciclo)
#include "tst_clics_en_ciclo.moc"
