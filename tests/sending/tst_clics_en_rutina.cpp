// Clicks and keys made while an import or a due-run pass works: the windows take them as they
// take them during a send. What is typed stays where it was typed, in the order typed; an action
// that conflicts with what the routine works on is refused with the routine's message; nothing
// is dropped without a word.
#include "Plataforma.h"
#include "Principal.h"

#include "accounts/ui/frmCanales.h"
#include "runtime/Forms.h"
#include "runtime/Settings.h"
#include "sending/ui/frmEnvio.h"
#include "shell/Rutinas.h"
#include "shell/mdoImport.h"
#include "shell/mdoMain.h"
#include "shell/ui/frmSelectDB.h"
#include "shell/ui/frmpwd.h"
#include "shell/ui/mdiMain.h"
#include "support/ModalDriver.h"
#include "support/TestMain.h"

#include "controls/ListaModel.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <functional>

namespace {

const QString kOcupado = QStringLiteral("Corvane Dadovezo SMS está ahora mismo ");

QString esperar(const QString &hace, const QString &termine)
{
    return kOcupado + hace + QStringLiteral(".\r\n\r\nEspere a que termine ") + termine +
           QStringLiteral(" e inténtelo de nuevo.");
}

// A file of `lineas` messages (or contacts) to numbers of their own.
QByteArray lineas(int cuantas)
{
    QByteArray out;
    out.reserve(cuantas * 16);
    for (int i = 0; i < cuantas; ++i)
        out += QByteArray("6") + QByteArray::number(i).rightJustified(8, '0') + ";x\r\n";
    return out;
}

// Account 1 (principal) with message m0 in the outbox, account 2 that nothing holds, the main
// window shown with the send window in it.
struct Escena
{
    Plataforma p;
    qint64 m0 = 0;
    mdiMain *main = nullptr;
    frmEnvio *envio = nullptr;

    Escena()
    {
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        p.cuenta(2, QStringLiteral("demo"), QStringLiteral("demo"), 0, {}, 0,
                 QStringLiteral("Otra"));
        m0 = Plataforma::encolar(1, QStringLiteral("612345670"), QStringLiteral("m0"));
        main = runtime::Forms::get<mdiMain>();
        mostrarParada(main);
        runtime::Forms::run(QStringLiteral("frmEnvio.Show"));
        envio = runtime::Forms::find<frmEnvio>();
        if (!envio)
            qFatal("the send window does not open");
        envio->Timer1->stop();
        p.dialogs.clear();
    }

    ~Escena() { borrarVentanas(); }

    // A manual import of messages as the menu starts it: the chooser accepted on `fichero`. The
    // import goes on once the menu's click is over.
    void importarPorMenu(int cuantas)
    {
        const QString fichero = p.writeFile(QStringLiteral("importar.txt"), lineas(cuantas));
        runtime::Settings::set(QStringLiteral("Import"), QStringLiteral("Path"), fichero);
        ModalDriver selector({[](QWidget *w) { static_cast<frmSelectDB *>(w)->cmdAdd->click(); }});
        main->menuClick(QStringLiteral("keyImportar"));
        QVERIFY(selector.done());
    }

    void importar(int cuantas, bool contactos)
    {
        const QString fichero = p.writeFile(QStringLiteral("importar.txt"), lineas(cuantas));
        QVERIFY(msImportar(fichero, contactos, false, QStringLiteral("-1"), contactos));
    }

    // Many sends due from a minute after now, to numbers of their own: the pass goes on for
    // many turns of the event loop.
    void pasada()
    {
        Plataforma::exec(QStringLiteral("insert into Automaticos (Codigo, Nombre, "
                                        "TareaProgramada, Hora, Periodicidad, FechaIni, FechaFin, "
                                        "Cada) values (1, 'P', 1, '1899-12-30 10:45:00', 1, ?, ?, "
                                        "1)"),
                         {QDateTime(QDate(2026, 12, 1), QTime(0, 0)),
                          QDateTime(QDate(9999, 12, 31), QTime(0, 0))});
        Plataforma::copiasDelProgramado(1, 200);
        p.clock.advance(60000);
        QVERIFY(
            runtime::Forms::run(QStringLiteral("clsTareasPendientes.ReLoad")).value<QObject *>());
    }

    void clicEnFila(qint64 id) const
    {
        int fila = -1;
        for (int r = 0; r < envio->modelo->rowCount(); ++r) {
            if (envio->modelo->text(r, 0) == QString::number(id))
                fila = r;
        }
        QVERIFY(fila >= 0);
        QTreeView *lista = envio->ListView1;
        QTest::mouseClick(lista->viewport(), Qt::LeftButton, {},
                          lista->visualRect(envio->modelo->index(fila, 1)).center());
    }

    static int cuenta(const QString &sql) { return Plataforma::scalar(sql).toInt(); }
};

void esperarFin()
{
    QVERIFY(QTest::qWaitFor([] { return !RutinaEnCurso::enCurso(); }, 60000));
}

// Types into `caja` a letter every 30 ms for as long as a routine runs, as a user goes on
// typing; what was typed.
QString teclearMientrasCorre(QWidget *caja)
{
    QString tecleado;
    QTimer reloj;
    reloj.setInterval(30);
    QObject::connect(&reloj, &QTimer::timeout, [&] {
        if (!RutinaEnCurso::enCurso())
            return reloj.stop();
        const char letra = char('c' + tecleado.size() % 20);
        QTest::keyClick(caja, letra);
        tecleado += QLatin1Char(letra);
    });
    reloj.start();
    esperarFin();
    return tecleado;
}

enum class Rutinas { Importacion, ImportacionContactos, Pasada };
enum class Accion { VaciarBandeja, EliminarCuenta, EliminarMensaje };

} // namespace

class tst_clics_en_rutina final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What the user types into the send window's message box while a manual import runs stays
    // there, every letter in its order.
    void keysInTheSendWindowDuringAnImport()
    {
        Escena e;
        e.envio->txtMensaje->setFocus();
        QTest::keyClicks(e.envio->txtMensaje, QStringLiteral("ab"));
        e.importarPorMenu(200000);
        QVERIFY(RutinaEnCurso::enCurso());
        const QString tecleado = teclearMientrasCorre(e.envio->txtMensaje);
        QVERIFY2(tecleado.size() >= 3, "the import was over before the user typed");
        QCOMPARE(e.envio->txtMensaje->toPlainText(), QStringLiteral("ab") + tecleado);
        QCOMPARE(Escena::cuenta(QStringLiteral("select count(*) from envios")), 200001);
        QCOMPARE(e.p.dialogs.messages.size(), 0);
    }

    // The access-password prompt, open when an import starts under it (the main timer's
    // automatic import does), takes what is typed during the import, and the password typed
    // there opens.
    void keysInAPromptOpenBeforeAnImport()
    {
        Escena e;
        sClaveAcceso = AccessPassword::hash(QStringLiteral("secreto"));
        const auto sinClave =
            qScopeGuard([] { sClaveAcceso = QString::fromLatin1(kSinClaveAcceso); });
        const QString clave = QStringLiteral("secreto");
        bool todoDurante = false;
        QString visto;
        int siguiente = 1;
        QTimer reloj;
        ModalDriver driver({[&](QWidget *w) {
            auto *prompt = qobject_cast<frmpwd *>(w);
            QVERIFY(prompt);
            prompt->Text1->setFocus();
            prompt->Text1->selectAll();
            QTest::keyClick(prompt->Text1, clave.at(0).toLatin1());
            e.importar(200000, false);
            QVERIFY(RutinaEnCurso::enCurso());
            reloj.setInterval(30);
            QObject::connect(&reloj, &QTimer::timeout, [&, prompt] {
                if (siguiente < clave.size()) {
                    QTest::keyClick(prompt->Text1, clave.at(siguiente++).toLatin1());
                    todoDurante = siguiente == clave.size() && RutinaEnCurso::enCurso();
                    return;
                }
                if (RutinaEnCurso::enCurso())
                    return;
                reloj.stop();
                visto = prompt->Text1->text();
                QTest::keyClick(prompt->Text1, Qt::Key_Return);
            });
            reloj.start();
        }});
        const bool abre = ComprobarAcceso(e.main);
        QVERIFY(driver.done());
        QVERIFY2(todoDurante, "the import was over before the password was typed");
        QCOMPARE(visto, clave);
        QVERIFY(abre);
    }

    // The per-row actions while a routine runs: refused with the routine's message where they
    // conflict with what it works on (an import or a pass fills the outbox; an import stores its
    // rows under accounts), done where they do not.
    void perRowActionsDuringARoutine_data()
    {
        QTest::addColumn<int>("rutina");
        QTest::addColumn<int>("accion");
        QTest::addColumn<QString>("rechazo");
        const QString importa =
            esperar(QStringLiteral("realizando una importación"), QStringLiteral("la importación"));
        const QString prepara = esperar(QStringLiteral("preparando los Dadovezo programados"),
                                        QStringLiteral("la preparación"));
        auto fila = [](const char *nombre, Rutinas r, Accion a, const QString &rechazo) {
            QTest::newRow(nombre) << int(r) << int(a) << rechazo;
        };
        fila("import, empty the outbox", Rutinas::Importacion, Accion::VaciarBandeja, importa);
        fila("import, delete an account", Rutinas::Importacion, Accion::EliminarCuenta, importa);
        fila("import, delete a message", Rutinas::Importacion, Accion::EliminarMensaje, {});
        fila("contacts import, empty the outbox", Rutinas::ImportacionContactos,
             Accion::VaciarBandeja, {});
        fila("contacts import, delete an account", Rutinas::ImportacionContactos,
             Accion::EliminarCuenta, importa);
        fila("pass, empty the outbox", Rutinas::Pasada, Accion::VaciarBandeja, prepara);
        fila("pass, delete a message", Rutinas::Pasada, Accion::EliminarMensaje, {});
        fila("pass, delete an account", Rutinas::Pasada, Accion::EliminarCuenta, {});
    }

    void perRowActionsDuringARoutine()
    {
        QFETCH(int, rutina);
        QFETCH(int, accion);
        QFETCH(QString, rechazo);
        Escena e;
        frmCanales *cuentas = nullptr;
        if (Accion(accion) == Accion::EliminarCuenta) {
            runtime::Forms::run(QStringLiteral("frmCanales.Show"));
            cuentas = runtime::Forms::find<frmCanales>();
            QVERIFY(cuentas);
            const QList<QTreeWidgetItem *> items =
                cuentas->ListView1->findItems(QStringLiteral("Otra"), Qt::MatchExactly, 0);
            QCOMPARE(items.size(), 1);
            QTest::mouseClick(cuentas->ListView1->viewport(), Qt::LeftButton, {},
                              cuentas->ListView1->visualItemRect(items.first()).center());
        } else if (Accion(accion) == Accion::EliminarMensaje) {
            e.clicEnFila(e.m0);
        }
        e.p.dialogs.clear();

        bool hecho = false;
        QTimer::singleShot(0, [&] {
            QVERIFY(RutinaEnCurso::enCurso());
            hecho = true;
            e.p.dialogs.queueAnswer(runtime::Answer::Yes);
            switch (Accion(accion)) {
            case Accion::VaciarBandeja:
                QTest::mouseClick(e.envio->cmdEliminarTodos, Qt::LeftButton);
                break;
            case Accion::EliminarCuenta:
                QTest::mouseClick(cuentas->cmdDelete, Qt::LeftButton);
                break;
            case Accion::EliminarMensaje:
                QTest::mouseClick(e.envio->cmdEliminar, Qt::LeftButton);
                break;
            }
        });
        switch (Rutinas(rutina)) {
        case Rutinas::Importacion:
            e.importar(20000, false);
            break;
        case Rutinas::ImportacionContactos:
            e.importar(20000, true);
            break;
        case Rutinas::Pasada:
            e.pasada();
            break;
        }
        esperarFin();
        QVERIFY2(hecho, "the action never ran during the routine");

        const bool rechazada = !rechazo.isEmpty();
        if (rechazada) {
            // Refused before its question, with the routine's message, and nothing changed.
            QCOMPARE(e.p.dialogs.texts(), QStringList{rechazo});
        } else {
            QCOMPARE(e.p.dialogs.texts().filter(kOcupado), QStringList());
            QCOMPARE(e.p.dialogs.messages.size(), 1);
        }
        switch (Accion(accion)) {
        case Accion::VaciarBandeja:
            QCOMPARE(
                Escena::cuenta(QStringLiteral("select count(*) from envios where Mensaje = 'm0'")),
                rechazada ? 1 : 0);
            break;
        case Accion::EliminarCuenta:
            QCOMPARE(Escena::cuenta(QStringLiteral("select count(*) from canales where Canal = 2")),
                     rechazada ? 1 : 0);
            break;
        case Accion::EliminarMensaje:
            QCOMPARE(
                Escena::cuenta(QStringLiteral("select count(*) from envios where Mensaje = 'm0'")),
                0);
            break;
        }
        // The routine went on to its end.
        if (Rutinas(rutina) == Rutinas::Importacion)
            QCOMPARE(Escena::cuenta(QStringLiteral("select count(*) from envios where Mensaje = "
                                                   "'x'")),
                     20000);
    }
};

CVM_TEST_MAIN(tst_clics_en_rutina)
#include "tst_clics_en_rutina.moc"
