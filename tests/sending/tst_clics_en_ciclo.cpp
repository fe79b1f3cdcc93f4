// Clicks and keys made while a batch is posted: the windows stay live, and each action acts on
// what it was aimed at or is refused with the notice that a send is under way. Nothing is held
// back to act later on whatever stands there by then.
#include "Plataforma.h"
#include "Principal.h"

#include "accounts/ui/frmCanales.h"
#include "accounts/ui/frmNewCanal.h"
#include "addressbook/ui/frmGrupos.h"
#include "runtime/Forms.h"
#include "runtime/ScriptedDialogs.h"
#include "runtime/Settings.h"
#include "sending/mdoSendQuadrel.h"
#include "sending/ui/frmEnvio.h"
#include "sending/ui/frmHEnvios.h"
#include "shell/Rutinas.h"
#include "shell/mdoDB.h"
#include "shell/mdoImport.h"
#include "shell/ui/frmSelectDB.h"
#include "shell/ui/mdiMain.h"
#include "support/Ciclo.h"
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
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {

// Each case runs one send cycle with account 1's post answered slowly, and while that post waits
// for its reply it performs a user action on the send window, the accounts window, the history or
// a main-window menu command. Escena builds the database and the windows. Its cicloCon polls every
// 5 ms and runs the action exactly once, after the send state names account 1's batch and the
// simulator has received a new request. Each Caso says whether the action must be refused with the
// notice kept here, what must hold once the cycle ends and, for a refused action, how it behaves
// when retried afterwards. CicloDuranteLaPregunta fakes a cycle starting while a Yes/No question
// is open, and the remaining slots check the disabled controls, the busy indicator, a dialog kept
// open during the reply and the refresh after an import.
const QString kAviso = QStringLiteral("Corvane Dadovezo SMS está ahora mismo realizando un envío.");

// A database with a batch of two messages for account 1 (principal), a message for account 2
// and an old sent one, the main window shown with the send window in it, and the post of
// account 1's batch answered slowly.
struct Escena
{
    Plataforma p;
    // Ids of account 1's two batch messages and of account 2's message; the cases click and count
    // them by these ids.
    qint64 lote0 = 0, lote1 = 0, fuera = 0;
    mdiMain *main = nullptr;
    frmEnvio *envio = nullptr;

    // The order matters: accounts before their messages, and the data before the windows, so the
    // send window lists all three outbox rows when it first opens.
    Escena()
    {
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        p.cuenta(2, QStringLiteral("demo"), QStringLiteral("demo"), 0, {}, 0,
                 QStringLiteral("Otra"));
        lote0 = Plataforma::encolar(1, QStringLiteral("612345670"), QStringLiteral("m0"));
        lote1 = Plataforma::encolar(1, QStringLiteral("612345671"), QStringLiteral("m1"));
        fuera = Plataforma::encolar(2, QStringLiteral("612345672"), QStringLiteral("m2"));
        // The only history row, so frmHEnvios shows exactly one row in the resend case.
        Plataforma::exec(QStringLiteral(
            "insert into HEnvios (Abonado, Registro, Mensaje, Resultado, Canal, crem) values "
            "('0034612345679', '2026-12-01 08:00:00', 'viejo', 'Enviado', 1, 'Cuenta_demo')"));
        main = runtime::Forms::get<mdiMain>();
        mostrarParada(main);
        runtime::Forms::run(QStringLiteral("frmEnvio.Show"));
        envio = runtime::Forms::find<frmEnvio>();
        if (!envio)
            qFatal("the send window does not open");
        // With this timer stopped, the test alone decides when a cycle runs.
        envio->Timer1->stop();
        // Boxes shown while setting up must not count in avisos() or primeraCaja().
        p.dialogs.clear();
    }

    ~Escena()
    {
        // The main window takes its children with it.
        borrarVentanas();
    }

    // Runs one cycle; `actuar` runs once while account 1's post waits for its reply.
    void cicloCon(const std::function<void()> &actuar)
    {
        // Requests made before this cycle are counted so the action waits until account 1's post
        // has actually reached the simulator, and not just until the state names the batch.
        const qsizetype antes = p.sim.messageRequests().size();
        lento();
        bool hecho = false;
        QTimer reloj;
        reloj.setInterval(5);
        // Ticks are handled only while the cycle's wait processes events. An action with a modal
        // dialog spins a nested loop in which further ticks arrive, so hecho is set before actuar
        // runs to make those ticks return at once.
        QObject::connect(&reloj, &QTimer::timeout, [&] {
            if (hecho || estadoEnvio().canalLote != 1 || p.sim.messageRequests().size() == antes)
                return;
            hecho = true;
            actuar();
        });
        reloj.start();
        cicloEntero();
        reloj.stop();
        // If the reply arrives before any tick passes the condition, the action is skipped and the
        // case fails here.
        QVERIFY2(hecho, "the action never ran during the post");
    }

    // Account 1's post gets its reply late.
    void lento()
    {
        // A 700 ms delay on account 1 leaves room for many 5 ms ticks, so the action lands while
        // the post is still in flight.
        if (!p.sim.setFault(QStringLiteral("slow"), 1, {{"ms", 700}}))
            qFatal("platform-sim: no slow reply");
    }

    // Scans column 0 for the id as decimal text and returns -1 when it is not listed. Sorting and
    // refreshes move rows, so callers look the row up again each time.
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
        // A failed QVERIFY here returns only from this helper. The caller's later checks of
        // currentTestFailed() stop the case.
        const int fila = filaDe(id);
        QVERIFY(fila >= 0);
        QTreeView *lista = envio->ListView1;
        // The click lands in the centre of the row's column 1 cell, which selects that row.
        QTest::mouseClick(lista->viewport(), Qt::LeftButton, {},
                          lista->visualRect(envio->modelo->index(fila, 1)).center());
    }

    QString seleccionado() const
    {
        const QModelIndexList filas = envio->ListView1->selectionModel()->selectedRows();
        // Gives the id text of the first selected row, or an empty string when nothing is
        // selected.
        return filas.isEmpty() ? QString() : envio->modelo->text(filas.first().row(), 0);
    }

    // A menu item of the main window, clicked where it shows.
    void menu(const char *clave) const
    {
        // The action is found by object name. The last QMenu among its associated objects is
        // popped up at the origin so actionGeometry() has a real place to click.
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
        // Returns nullptr when the window does not open or when the name does not match exactly
        // one item in column 0. Otherwise the account's item has been clicked and is selected.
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

    // Keeps every shown box text that contains the notice. The cases expect one entry when refused
    // and none otherwise.
    QStringList avisos() const { return p.dialogs.texts().filter(kAviso); }

    // The first box shown since the dialogs were last cleared begins with `inicio`.
    void primeraCaja(const QString &inicio) const
    {
        QVERIFY2(!p.dialogs.messages.isEmpty(), "no box was shown");
        QVERIFY2(p.dialogs.messages.first().text.startsWith(inicio),
                 qPrintable(p.dialogs.messages.first().text));
    }

    // A menu command reached by its key, as a shortcut or a click already queued reaches it
    // whether the item shows enabled or not; the chooser it opens, if any, gets `elegir`.
    QStringList porClave(
        const char *clave, const ModalDriver::Handler &elegir = [](QWidget *w) {
            // By default the chooser is dismissed, so a chooser that does open changes nothing.
            static_cast<QDialog *>(w)->reject();
        }) const
    {
        // `seen` lists the dialogs the driver handled; an empty list means the command opened no
        // chooser.
        ModalDriver selector({elegir});
        main->menuClick(QLatin1String(clave));
        return selector.seen;
    }

    // A new message of account 1, listed and clicked in the send window.
    qint64 otroMensaje() const
    {
        // A fresh account 1 message, m5, lets a retry show that the action works on a message that
        // is not part of any batch.
        const qint64 id = Plataforma::encolar(1, QStringLiteral("612345675"), QStringLiteral("m5"));
        runtime::Forms::run(QStringLiteral("frmEnvio.msActualizaLista"));
        clicEnFila(id);
        return id;
    }

    static int enBandeja(const QString &mensaje)
    {
        // Counts outbox rows with exactly this text: 1 while queued and 0 once posted or deleted.
        return Plataforma::scalar(QStringLiteral("select count(*) from envios where Mensaje=?"),
                                  {mensaje})
            .toInt();
    }
};

// One row of actionsWhileABatchIsPosted. Every case with `rechazado` set has an `otraVez`, and
// every other case leaves it empty.
struct Caso
{
    const char *nombre;
    // When set, exactly one notice is expected, both at once during the post and again once the
    // cycle ends.
    bool rechazado;
    std::function<void(Escena &)> actuar;
    // Checked once the cycle is over.
    std::function<void(Escena &)> despues;
    // A refused action once the cycle is over: it asks its question, if it has one, and acts.
    std::function<void(Escena &)> otraVez;
};

// The list is rebuilt on every call, and a row holds only its index in it, so the order must stay
// the same between the data slot and the test.
QList<Caso> casos()
{
    // The start of the delete question. A retry sees it as its first box, with no notice before
    // it.
    const QString eliminar = QStringLiteral("¿Realmente desea eliminar el ");
    const auto selectorVisto = [](const QStringList &vistos) {
        // After the cycle, the command opens exactly one chooser, frmSelectDB.
        QCOMPARE(vistos, QStringList{QStringLiteral("frmSelectDB")});
    };
    return {
        {"delete a message of the batch", true,
         [](Escena &e) {
             // Row, answer and click match the retry below. During the post the click is refused
             // before the question comes.
             e.clicEnFila(e.lote0);
             e.p.dialogs.queueAnswer(runtime::Answer::Yes);
             QTest::mouseClick(e.envio->cmdEliminar, Qt::LeftButton);
         },
         [](Escena &) {},
         [eliminar](Escena &e) {
             e.otroMensaje();
             e.p.dialogs.queueAnswer(runtime::Answer::Yes);
             QTest::mouseClick(e.envio->cmdEliminar, Qt::LeftButton);
             // After the cycle m5 belongs to no batch, so the question comes first and the Yes
             // deletes it.
             e.primeraCaja(eliminar);
             QCOMPARE(Escena::enBandeja(QStringLiteral("m5")), 0);
         }},
        {"delete a message outside the batch",
         false,
         [](Escena &e) {
             // Account 2's message is not in the batch being posted, so deleting it is allowed at
             // once.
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
         },
         {}},
        {"change a message of the batch", true,
         [](Escena &e) {
             e.clicEnFila(e.lote1);
             e.p.dialogs.queueAnswer(runtime::Answer::Yes);
             QTest::mouseClick(e.envio->cmdModificar, Qt::LeftButton);
         },
         [](Escena &e) { QCOMPARE(e.envio->txtMensaje->toPlainText(), QString()); },
         [](Escena &e) {
             e.otroMensaje();
             e.p.dialogs.queueAnswer(runtime::Answer::Yes);
             QTest::mouseClick(e.envio->cmdModificar, Qt::LeftButton);
             // The retry asks its question and then loads m5 into the editor.
             e.primeraCaja(QStringLiteral("Desea modificar el "));
             QCOMPARE(e.envio->txtMensaje->toPlainText(), QStringLiteral("m5"));
         }},
        {"change a message outside the batch",
         false,
         [](Escena &e) {
             e.clicEnFila(e.fuera);
             e.p.dialogs.queueAnswer(runtime::Answer::Yes);
             QTest::mouseClick(e.envio->cmdModificar, Qt::LeftButton);
             // Account 2's message loads into the editor during account 1's post.
             QCOMPARE(e.envio->txtMensaje->toPlainText(), QStringLiteral("m2"));
         },
         [](Escena &e) { QCOMPARE(e.p.sim.messages().size(), 2); },
         {}},
        {"empty the outbox", true,
         [](Escena &e) {
             // The button shows disabled; a click already on its way still arrives.
             e.p.dialogs.queueAnswer(runtime::Answer::Yes);
             // Emitting the signal skips the disabled state, as a click already queued would.
             Q_EMIT e.envio->cmdEliminarTodos->clicked();
         },
         [](Escena &e) { QCOMPARE(e.p.sim.messages().size(), 3); },
         [](Escena &e) {
             e.otroMensaje();
             e.p.dialogs.queueAnswer(runtime::Answer::Yes);
             QTest::mouseClick(e.envio->cmdEliminarTodos, Qt::LeftButton);
             // Once no cycle runs, the question comes first and the outbox empties completely.
             e.primeraCaja(QStringLiteral("¿Realmente desea eliminar todos los mensajes"));
             QCOMPARE(Plataforma::scalar(QStringLiteral("select count(*) from envios")).toInt(), 0);
         }},
        {"send all: the typed message is queued, the forced send refused", true,
         [](Escena &e) {
             // The typed message goes into the outbox even while posting. Only the forced send
             // that follows is refused, which gives the single notice.
             e.envio->crtAutoComplete1->setTexto(QStringLiteral("612345673"));
             QTest::keyClicks(e.envio->txtMensaje, QStringLiteral("nuevo"));
             QTest::mouseClick(e.envio->cmdEnviar, Qt::LeftButton);
             QCOMPARE(Escena::enBandeja(QStringLiteral("nuevo")), 1);
         },
         [](Escena &) {},
         [](Escena &e) {
             // The message queued during the cycle goes now, once.
             QTest::mouseClick(e.envio->cmdEnviar, Qt::LeftButton);
             // "Send all" starts a new cycle, and the test waits for it to finish.
             QVERIFY(ciclo::esperar(CicloEnvio::actual()));
             QCOMPARE(e.avisos(), QStringList());
             QCOMPARE(Escena::enBandeja(QStringLiteral("nuevo")), 0);
             // 4 = the three posted in the first cycle plus "nuevo", posted once.
             QCOMPARE(e.p.sim.messages().size(), 4);
         }},
        {"forced send by name", true,
         [](Escena &) { runtime::Forms::run(QStringLiteral("mdiMain.msForzarEnvio")); },
         [](Escena &e) { QCOMPARE(e.p.sim.messages().size(), 3); },
         [](Escena &e) {
             // A new account 2 message gives the retried forced send something to post.
             Plataforma::encolar(2, QStringLiteral("612345676"), QStringLiteral("m6"));
             runtime::Forms::run(QStringLiteral("mdiMain.msForzarEnvio"));
             QVERIFY(ciclo::esperar(CicloEnvio::actual()));
             QCOMPARE(e.avisos(), QStringList());
             QCOMPARE(Escena::enBandeja(QStringLiteral("m6")), 0);
             // 4 = the first cycle's three plus m6.
             QCOMPARE(e.p.sim.messages().size(), 4);
         }},
        {"typed text stays in its box",
         false,
         [](Escena &e) {
             e.envio->txtMensaje->setFocus();
             QTest::keyClicks(e.envio->txtMensaje, QStringLiteral("hola"));
             // Typing is never refused, and what is typed is not cleared while the post runs.
             QCOMPARE(e.envio->txtMensaje->toPlainText(), QStringLiteral("hola"));
         },
         [](Escena &e) { QCOMPARE(e.envio->txtMensaje->toPlainText(), QStringLiteral("hola")); },
         {}},
        {"the selected message stays selected when the list is read again",
         false,
         [](Escena &e) {
             // Newest first: a message queued now comes in above the chosen one.
             QTest::mouseClick(
                 e.envio->ListView1->header()->viewport(), Qt::LeftButton, {},
                 QPoint(e.envio->ListView1->header()->sectionViewportPosition(0) + 5, 5));
             // After the header click sorts the list, account 2's message is chosen.
             e.clicEnFila(e.fuera);
             const int antes = e.filaDe(e.fuera);
             Plataforma::encolar(2, QStringLiteral("612345674"), QStringLiteral("m4"));
             runtime::Forms::run(QStringLiteral("frmEnvio.msActualizaLista"));
             // 4 = m0, m1, m2 and the new m4.
             QCOMPARE(e.envio->modelo->rowCount(), 4);
             // The new message came in above, so the chosen id sits on another row while the
             // selection follows it.
             QVERIFY(e.filaDe(e.fuera) != antes);
             QCOMPARE(e.seleccionado(), QString::number(e.fuera));
         },
         [](Escena &) {},
         {}},
        {"choose another database", true,
         [](Escena &e) { QCOMPARE(e.porClave("keyBD"), QStringList()); },
         [](Escena &e) {
             // The open database is still the one the scene created.
             QCOMPARE(cnBaseDatos().path(), QFileInfo(e.p.rutaBase()).absoluteFilePath());
         },
         [selectorVisto](Escena &e) { selectorVisto(e.porClave("keyBD")); }},
        {"manual import", true,
         [](Escena &e) { QCOMPARE(e.porClave("keyImportar"), QStringList()); },
         [](Escena &) {
             // No import ran, since the log has no line mentioning it.
             QCOMPARE(Entorno::log().filter(QStringLiteral("importacion")), QStringList());
         },
         [selectorVisto](Escena &e) {
             // The file to import sits beside the database, and the import setting points at it.
             const QString fichero =
                 QFileInfo(e.p.rutaBase()).absolutePath() + QStringLiteral("/importar.txt");
             QFile f(fichero);
             QVERIFY(f.open(QIODevice::WriteOnly));
             f.write("612345677;importado\r\n");
             f.close();
             runtime::Settings::set(QStringLiteral("Import"), QStringLiteral("Path"), fichero);
             // The chooser's cmdAdd button is clicked so the import goes ahead.
             selectorVisto(e.porClave("keyImportar", [](QWidget *w) {
                 static_cast<frmSelectDB *>(w)->cmdAdd->click();
             }));
             // The import goes on after the chooser closed.
             QVERIFY(QTest::qWaitFor([] { return !RutinaEnCurso::enCurso(); }));
             // The imported line reaches the outbox exactly once.
             QCOMPARE(Escena::enBandeja(QStringLiteral("importado")), 1);
         }},
        {"choose the automatic import file", true,
         [](Escena &e) { QCOMPARE(e.porClave("keyImportarA"), QStringList()); }, [](Escena &) {},
         [selectorVisto](Escena &e) { selectorVisto(e.porClave("keyImportarA")); }},
        {"import contacts", true,
         [](Escena &e) { QCOMPARE(e.porClave("keyImportarUser"), QStringList()); }, [](Escena &) {},
         [selectorVisto](Escena &e) { selectorVisto(e.porClave("keyImportarUser")); }},
        {"delete the account being sent from", true,
         [](Escena &e) {
             // Account 1's item is clicked in the accounts window; its deletion is refused during
             // its own post.
             frmCanales *cuentas = e.cuentas(QStringLiteral("Cuenta_demo"));
             QVERIFY(cuentas);
             e.p.dialogs.queueAnswer(runtime::Answer::Yes);
             QTest::mouseClick(cuentas->cmdDelete, Qt::LeftButton);
         },
         [](Escena &) {
             // Account 1 is still in the accounts table after the cycle.
             QCOMPARE(Plataforma::scalar(QStringLiteral("select count(*) from canales where "
                                                        "canal=1"))
                          .toInt(),
                      1);
         },
         [](Escena &e) {
             // After the cycle, account 1 has no message left in the outbox, so the delete
             // question appears and the Yes removes it.
             frmCanales *cuentas = e.cuentas(QStringLiteral("Cuenta_demo"));
             QVERIFY(cuentas);
             e.p.dialogs.queueAnswer(runtime::Answer::Yes);
             QTest::mouseClick(cuentas->cmdDelete, Qt::LeftButton);
             e.primeraCaja(QStringLiteral("Esta a punto de eliminar la Cuenta 'Cuenta_demo'"));
             QCOMPARE(Plataforma::scalar(QStringLiteral("select count(*) from canales where "
                                                        "canal=1"))
                          .toInt(),
                      0);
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
                 // Closing the editor here ends its modal loop so the tick and the cycle can go
                 // on.
                 editor->reject();
             }});
             QTest::mouseClick(cuentas->cmdEdit, Qt::LeftButton);
             // done() confirms the handler saw the editor, so the check on `guardado` means
             // something.
             QVERIFY(editor.done());
             QVERIFY(!guardado);
         },
         [](Escena &) {
             // The name typed during the post was never stored.
             QCOMPARE(Plataforma::scalar(QStringLiteral("select Nombre from canales where "
                                                        "canal=1"))
                          .toString(),
                      QStringLiteral("Cuenta_demo"));
         },
         [](Escena &e) {
             frmCanales *cuentas = e.cuentas(QStringLiteral("Cuenta_demo"));
             QVERIFY(cuentas);
             // Outside a cycle, Aceptar saves and closes the editor, so no reject is needed.
             ModalDriver editor({[](QWidget *w) {
                 auto *editor = qobject_cast<frmNewCanal *>(w);
                 QVERIFY(editor);
                 editor->txtNombre->setText(QStringLiteral("Renombrada"));
                 QTest::mouseClick(editor->cmdAceptar, Qt::LeftButton);
             }});
             QTest::mouseClick(cuentas->cmdEdit, Qt::LeftButton);
             QVERIFY(editor.done());
             QCOMPARE(e.avisos(), QStringList());
             // The new name is stored with no notice shown.
             QCOMPARE(Plataforma::scalar(QStringLiteral("select Nombre from canales where "
                                                        "canal=1"))
                          .toString(),
                      QStringLiteral("Renombrada"));
         }},
        {"resend from the history",
         false,
         [](Escena &e) {
             runtime::Forms::run(QStringLiteral("frmHEnvios.Show"));
             auto *historico = runtime::Forms::find<frmHEnvios>();
             QVERIFY(historico);
             // Only the old history row from the scene is listed.
             QCOMPARE(historico->modelo->rowCount(), 1);
             QTreeView *lista = historico->ListView1;
             QTest::mouseClick(lista->viewport(), Qt::LeftButton, {},
                               lista->visualRect(historico->modelo->index(0, 1)).center());
             e.p.dialogs.queueAnswer(runtime::Answer::Yes);
             // Resending queues the old text back into the outbox, and this is not refused during
             // a post.
             QTest::mouseClick(historico->XPButton2, Qt::LeftButton);
             QCOMPARE(Escena::enBandeja(QStringLiteral("viejo")), 1);
         },
         [](Escena &) {},
         {}},
    };
}

// The boxes of the suite, but the first question lets a cycle start while it is open: what the
// cycle's start leaves in the send state is put there before the answer comes back.
class CicloDuranteLaPregunta : public runtime::Dialogs
{
public:
    CicloDuranteLaPregunta(runtime::ScriptedDialogs &guion, qint64 fila, int canal)
        : m_guion(guion), m_fila(fila), m_canal(canal)
    {
        // Installed on construction; the test keeps it inside a block so it is gone before the
        // boxes are inspected.
        runtime::Dialogs::setInstance(this);
    }
    ~CicloDuranteLaPregunta() override
    {
        // The scripted dialogs answer again, and the faked send state is reset so later checks and
        // teardown do not see a cycle that never ran.
        runtime::Dialogs::setInstance(&m_guion);
        EstadoEnvio &estado = estadoEnvio();
        estado.bEnviando = false;
        estado.lote.clear();
        estado.canalLote = -1;
    }

    runtime::Answer messageBox(const runtime::MessageBoxRequest &request, QWidget *owner) override
    {
        // Only the first Yes/No box starts the fake cycle; the notice shown after it leaves the
        // state as it is.
        if (request.buttons == runtime::Buttons::YesNo && !m_empezado) {
            m_empezado = true;
            EstadoEnvio &estado = estadoEnvio();
            estado.bEnviando = true;
            // The faked batch holds one row and one account; the test passes lote0 and account 1.
            estado.lote = {m_fila};
            estado.canalLote = m_canal;
        }
        // The answer itself comes from the scripted queue, so the Yes queued by the test is used
        // here.
        return m_guion.messageBox(request, owner);
    }
    std::optional<QString> inputBox(const runtime::InputBoxRequest &request,
                                    QWidget *owner) override
    {
        return m_guion.inputBox(request, owner);
    }
    std::optional<QString> fileOpen(const runtime::FileOpenRequest &request,
                                    QWidget *owner) override
    {
        return m_guion.fileOpen(request, owner);
    }

private:
    // Held by reference, so the scripted dialogs must outlive this object; it also restores them
    // on destruction.
    runtime::ScriptedDialogs &m_guion;
    qint64 m_fila;
    int m_canal;
    bool m_empezado = false;
};

} // namespace

class tst_clics_en_ciclo final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void actionsWhileABatchIsPosted_data()
    {
        // Each row carries only the case's index; the test slot takes the case from a fresh
        // casos().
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
        // The action and its checks run inside the cycle's wait, while account 1's reply is still
        // pending.
        e.cicloCon([&] {
            c.actuar(e);
            // A failure inside actuar returns only from that lambda. Further checks would then
            // hide the first failure.
            if (QTest::currentTestFailed())
                return;
            // Said at once, while the batch is still in flight, and before any question: the
            // user is never asked to confirm what is then refused.
            QCOMPARE(e.avisos().size(), c.rechazado ? 1 : 0);
            if (c.rechazado)
                e.primeraCaja(kAviso);
        });
        // A failed comparison inside the lambda returns only from the lambda, so it is checked
        // again here.
        if (QTest::currentTestFailed())
            return;
        // The cycle went on as if nothing had been clicked: the batch went once.
        QCOMPARE(Plataforma::scalar(
                     QStringLiteral("select count(*) from HEnvios where Mensaje in ('m0','m1')"))
                     .toInt(),
                 2);
        // Finishing the cycle added no notice of its own, and a refused action left nothing behind
        // to show later.
        QCOMPARE(e.avisos().size(), c.rechazado ? 1 : 0);
        c.despues(e);
        if (QTest::currentTestFailed() || !c.otraVez)
            return;
        // Clearing the boxes lets the retry's primeraCaja see its own first box.
        e.p.dialogs.clear();
        c.otraVez(e);
    }

    // What conflicts with a cycle as a whole shows disabled while one runs, in a send window
    // open before it and in one opened meanwhile; "Enviar Todo" still queues, so it stays.
    void conflictingActionsDisabledWhileACycleRuns()
    {
        Escena e;
        const QStringList claves = {QStringLiteral("keyBD"), QStringLiteral("keyImportar"),
                                    QStringLiteral("keyImportarA"),
                                    QStringLiteral("keyImportarUser")};
        // Collects the controls that show enabled: the four menu actions, then the two send window
        // buttons.
        auto habilitados = [&] {
            QStringList out;
            for (const QString &clave : claves) {
                if (e.main->accion(clave)->isEnabled())
                    out << clave;
            }
            if (e.envio->cmdEliminarTodos->isEnabled())
                out << QStringLiteral("cmdEliminarTodos");
            if (e.envio->cmdEnviar->isEnabled())
                out << QStringLiteral("cmdEnviar");
            return out;
        };
        const QStringList todos =
            claves + QStringList{QStringLiteral("cmdEliminarTodos"), QStringLiteral("cmdEnviar")};
        // With no cycle running, all six are enabled.
        QCOMPARE(habilitados(), todos);
        e.cicloCon([&] {
            // During the post only "Send all" stays enabled.
            QCOMPARE(habilitados(), QStringList{QStringLiteral("cmdEnviar")});
            // A send window opened during the cycle must start with the conflicting button already
            // disabled.
            runtime::Forms::unload<frmEnvio>();
            runtime::Forms::run(QStringLiteral("frmEnvio.Show"));
            // e.envio must point at the reopened window, since the checks after the cycle read it.
            e.envio = runtime::Forms::find<frmEnvio>();
            QVERIFY(e.envio);
            QVERIFY(!e.envio->cmdEliminarTodos->isEnabled());
        });
        // Once the cycle ends, everything is enabled again.
        QCOMPARE(habilitados(), todos);
    }

    // A cycle that starts while the question is open: the answer is not enough, the action is
    // asked about again and refused, and nothing changes.
    void cycleStartedWhileTheQuestionWasOpen_data()
    {
        QTest::addColumn<QString>("boton");
        QTest::newRow("delete a message") << QStringLiteral("cmdEliminar");
        QTest::newRow("change a message") << QStringLiteral("cmdModificar");
        QTest::newRow("empty the outbox") << QStringLiteral("cmdEliminarTodos");
        QTest::newRow("delete an account") << QStringLiteral("cmdDelete");
    }

    void cycleStartedWhileTheQuestionWasOpen()
    {
        QFETCH(QString, boton);
        Escena e;
        QWidget *ventana = e.envio;
        // Deleting an account uses the accounts window with account 1 clicked. The other buttons
        // act on lote0, which is selected in the send window.
        if (boton == QLatin1String("cmdDelete"))
            ventana = e.cuentas(QStringLiteral("Cuenta_demo"));
        else
            e.clicEnFila(e.lote0);
        QVERIFY(ventana);
        auto *pulsar = ventana->findChild<QPushButton *>(boton);
        QVERIFY(pulsar);
        {
            // The block ends before the boxes are read, which restores the scripted dialogs and
            // resets the faked state.
            CicloDuranteLaPregunta cajas(e.p.dialogs, e.lote0, 1);
            // The Yes answers the question under which the fake cycle starts.
            e.p.dialogs.queueAnswer(runtime::Answer::Yes);
            QTest::mouseClick(pulsar, Qt::LeftButton);
        }
        const QList<runtime::MessageBoxRequest> &vistas = e.p.dialogs.messages;
        if (boton == QLatin1String("cmdDelete")) {
            // Its messages wait in the outbox: the account is refused before its question, so
            // no cycle can start under the question.
            QCOMPARE(vistas.size(), 1);
            // The refusal comes before any Yes/No box, so the fake cycle never starts.
            QVERIFY(
                vistas.at(0).text.startsWith(QStringLiteral("Imposible eliminar esta Cuenta.")));
        } else {
            // First the question, then the notice once the answer came back into a running cycle.
            QCOMPARE(vistas.size(), 2);
            QCOMPARE(vistas.at(0).buttons, runtime::Buttons::YesNo);
            QVERIFY(vistas.at(1).text.startsWith(kAviso));
        }
        // Nothing changed: 3 outbox rows, 2 accounts and an empty editor.
        QCOMPARE(Plataforma::scalar(QStringLiteral("select count(*) from envios")).toInt(), 3);
        QCOMPARE(Plataforma::scalar(QStringLiteral("select count(*) from canales")).toInt(), 2);
        QCOMPARE(e.envio->txtMensaje->toPlainText(), QString());
    }

    // The user keeps a dialog open while the reply comes in: the reply is applied under it, at
    // once, and the kept copy of it goes; nothing of the cycle waits for the dialog.
    void replyAppliedWhileADialogStaysOpen()
    {
        Escena e;
        // The path of the reply's kept copy. It must be gone once the reply is applied.
        const QString guardada = cnBaseDatos().path() + QStringLiteral("-pendiente");
        bool aplicada = false;
        e.cicloCon([&] {
            // A modal dialog owned by the main window stays open inside the action while the reply
            // arrives.
            QDialog dialogo(e.main);
            QTimer mirar;
            mirar.setInterval(5);
            // The dialog closes as accepted only when both batch messages reach the history while
            // it is still open.
            QObject::connect(&mirar, &QTimer::timeout, [&] {
                if (Plataforma::scalar(QStringLiteral("select count(*) from HEnvios where "
                                                      "Mensaje in ('m0','m1')"))
                        .toInt() == 2)
                    dialogo.accept();
            });
            // After 5 s the dialog is rejected, so a reply that waits for it fails the test
            // instead of hanging it.
            QTimer::singleShot(5000, &dialogo, &QDialog::reject);
            mirar.start();
            aplicada = dialogo.exec() == QDialog::Accepted;
        });
        QVERIFY2(aplicada, "the reply waited for the dialog to close");
        // The batch's outbox rows are gone, so the reply was applied in full.
        QCOMPARE(Plataforma::scalar(
                     QStringLiteral("select count(*) from envios where Mensaje in ('m0','m1')"))
                     .toInt(),
                 0);
        QVERIFY(!QFile::exists(guardada));
        // The cycle still posted all three messages.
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
        // The first tick that sees account 1's batch records the label and the cursor once.
        QObject::connect(&reloj, &QTimer::timeout, [&] {
            if (visto || estadoEnvio().canalLote != 1)
                return;
            visto = true;
            durante = e.main->lblEnvio->text();
            cursor = e.main->cursor().shape();
        });
        reloj.start();
        e.lento();
        // The cycle starts either from "Send all" or from the forced send.
        if (enviarTodo)
            QTest::mouseClick(e.envio->cmdEnviar, Qt::LeftButton);
        else
            e.main->msForzarEnvio();
        QVERIFY(ciclo::esperar(CicloEnvio::actual()));
        reloj.stop();
        QVERIFY(visto);
        // During the post the label shows the sending text and the cursor is busy; both return to
        // normal after it.
        QCOMPARE(durante, QStringLiteral("Enviando Dadovezo ..."));
        QCOMPARE(cursor, Qt::BusyCursor);
        QCOMPARE(e.main->lblEnvio->text(), QString());
        QCOMPARE(e.main->cursor().shape(), Qt::ArrowCursor);
        // Either start posts the same three messages.
        QCOMPARE(e.p.sim.messages().size(), 3);
    }

    // An import shows at once in the windows open on what it changed: the send window's outbox
    // and the lists with their member counts, without waiting for their next refresh.
    void anImportShowsInTheOpenWindows()
    {
        Escena e;
        runtime::Forms::run(QStringLiteral("frmGrupos.Show"));
        auto *listas = runtime::Forms::find<frmGrupos>();
        QVERIFY(listas);
        // The row count before the import is the base for the check below.
        const int antes = e.envio->modelo->rowCount();
        importacionEntera(e.p.writeFile(QStringLiteral("mensajes.txt"), "612345680;Hola\r\n"),
                          false, false, QStringLiteral("-1"), false);
        // One more row appears without the test refreshing the list.
        QCOMPARE(e.envio->modelo->rowCount(), antes + 1);
        importacionEntera(
            e.p.writeFile(QStringLiteral("contactos.txt"), "612345681;Ana\r\n612345682;Eva\r\n"),
            true, false, QStringLiteral("Clientes"), true);
        // Column 1 holds the list name; column 2 holds its member count.
        const QList<QTreeWidgetItem *> fila =
            listas->ListView1->findItems(QStringLiteral("Clientes"), Qt::MatchExactly, 1);
        QCOMPARE(fila.size(), 1);
        // Both imported contacts are counted in the open lists window.
        QCOMPARE(fila.first()->text(2), QStringLiteral("2"));
    }
};

CVM_TEST_MAIN(tst_clics_en_ciclo)
#include "tst_clics_en_ciclo.moc"
