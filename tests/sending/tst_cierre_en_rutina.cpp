// Closing and quitting while a routine waits on the platform or works on the database: nothing
// is closed under the routine. The main window's close box, "Salir" from the menu or the tray,
// and the close of the window that started the routine are refused with what runs; a routine's
// values from the platform stay its own. The real program is run too, as a child, for the
// moments that ended it with a crash or never ended it.
#include "CajaQueQueda.h"
#include "Plataforma.h"
#include "Principal.h"

#include "accounts/ui/frmCanales.h"
#include "accounts/ui/frmNewCanal.h"
#include "addressbook/ui/frmSubirListaWeb.h"
#include "runtime/Forms.h"
#include "sending/mdoSendQuadrel.h"
#include "sending/ui/frmEnvio.h"
#include "shell/AppEvents.h"
#include "shell/Rutinas.h"
#include "shell/Secrets.h"
#include "shell/mdoDB.h"
#include "shell/mdoImport.h"
#include "shell/ui/frmSelectDB.h"
#include "shell/ui/mdiMain.h"
#include "support/Ciclo.h"
#include "support/ModalDriver.h"
#include "support/TestMain.h"

#include "controls/XPButton.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QWindow>

#include <optional>

#include <functional>

namespace {

const QString kOcupado = QStringLiteral("Corvane Dadovezo SMS está ahora mismo ");
constexpr int kLento = 500;

QString aviso(const QString &hace, const QString &termine, const QString &cerrar)
{
    return kOcupado + hace + QStringLiteral(".\r\n\r\nEspere a que termine ") + termine +
           QStringLiteral(" para cerrar ") + cerrar + QLatin1Char('.');
}

cvm::test::SimAccount simCuenta(const QString &usuario, const QString &movil)
{
    cvm::test::SimAccount a = cvm::test::SimAccount::named(usuario, usuario);
    a.mobile = movil;
    return a;
}

// What the window system delivers when the user presses a window's close box.
void cajaCerrar(QWidget *ventana)
{
    QVERIFY(ventana && ventana->windowHandle());
    QCloseEvent evento;
    QCoreApplication::sendEvent(ventana->windowHandle(), &evento);
}

// Two accounts that use their registered mobile as sender, each with a mobile of its own on the
// platform. The main window is shown by the routine that needs it shown.
struct Escena
{
    Plataforma p{{simCuenta(QStringLiteral("demo"), QStringLiteral("0034600000000")),
                  simCuenta(QStringLiteral("otra"), QStringLiteral("0034611111111"))}};
    QList<int> salidas;
    QPointer<mdiMain> main;

    Escena()
    {
        mdiMain::setSalida([this](int code) { salidas << code; });
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1, {}, 1);
        p.cuenta(2, QStringLiteral("otra"), QStringLiteral("otra"), 0, {}, 1,
                 QStringLiteral("Otra"));
    }

    ~Escena()
    {
        borrarVentanas();
        mdiMain::setSalida({});
    }

    void mostrar()
    {
        main = runtime::Forms::get<mdiMain>();
        mostrarParada(main);
    }

    void lenta(const QString &usuario)
    {
        if (!p.sim.setAccount(usuario, {{"fault", "slow"}, {"faultMs", kLento}}))
            qFatal("platform-sim: no slow account");
    }

    QStringList avisos() const { return p.dialogs.texts().filter(kOcupado); }

    // The main window shown with the send window open in it, its own refresh stopped.
    frmEnvio *ventanaEnvio()
    {
        mostrar();
        runtime::Forms::run(QStringLiteral("frmEnvio.Show"));
        frmEnvio *envio = runtime::Forms::find<frmEnvio>();
        if (envio)
            envio->Timer1->stop();
        return envio;
    }
};

struct RutinaCaso
{
    const char *nombre;
    QString hace, termine;
    // Runs the routine and the action once while it waits; `ventana` is given the window that
    // started it, if any.
    std::function<void(Escena &, QPointer<QWidget> &ventana)> correr;
};

int peticiones(const Escena &e)
{
    return int(e.p.sim.messageRequests().size());
}

// Calls `actuar` once, as soon as the platform holds a request more than now.
void alLlegarPeticion(Escena &e, QTimer &reloj, bool &hecho, const std::function<void()> &actuar)
{
    const int antes = peticiones(e);
    reloj.setInterval(5);
    QObject::connect(&reloj, &QTimer::timeout, [&e, &hecho, antes, actuar] {
        if (hecho || peticiones(e) == antes)
            return;
        hecho = true;
        actuar();
    });
    reloj.start();
}

// A routine started by a click may go on after the click returns: the test waits for its end.
void esperarFin()
{
    QVERIFY(QTest::qWaitFor([] { return !RutinaEnCurso::enCurso(); }, 30000));
}

// A daily send to one recipient, due from a minute after now, and the clock moved there.
void programadoVencido(Escena &e, const QString &numero)
{
    Plataforma::exec(
        QStringLiteral("insert into Automaticos (Codigo, Nombre, TareaProgramada, "
                       "Hora, Periodicidad, FechaIni, FechaFin, Cada) values (1, "
                       "'P', 1, '1899-12-30 10:45:00', 1, ?, ?, 1)"),
        {QDateTime(QDate(2026, 12, 1), QTime(0, 0)), QDateTime(QDate(9999, 12, 31), QTime(0, 0))});
    Plataforma::exec(
        QStringLiteral("insert into Abonados (Codigo, Alias, Canal) values (?, 'P', 1)"), {numero});
    Plataforma::exec(
        QStringLiteral("insert into AboAuto (Automatico, Abonado, Mensaje) values (1, ?, 'x')"),
        {numero});
    e.p.clock.advance(60000);
}

QList<RutinaCaso> rutinas(const std::function<void()> &actuar, bool &hecho)
{
    const QString saldo = QStringLiteral("consultando el saldo de una Cuenta");
    const QString consulta = QStringLiteral("la consulta");
    return {
        {"batch post", QStringLiteral("realizando un envío"), QStringLiteral("el envío"),
         [&hecho, actuar](Escena &e, QPointer<QWidget> &) {
             e.mostrar();
             Plataforma::encolar(1, QStringLiteral("612345670"), QStringLiteral("m0"));
             e.lenta(QStringLiteral("demo"));
             QTimer reloj;
             alLlegarPeticion(e, reloj, hecho, actuar);
             cicloEntero();
         }},
        {"forced send from the send window", QStringLiteral("realizando un envío"),
         QStringLiteral("el envío"),
         [&hecho, actuar](Escena &e, QPointer<QWidget> &ventana) {
             frmEnvio *envio = e.ventanaEnvio();
             QVERIFY(envio);
             ventana = envio;
             Plataforma::encolar(1, QStringLiteral("612345670"), QStringLiteral("m0"));
             e.lenta(QStringLiteral("demo"));
             QTimer reloj;
             alLlegarPeticion(e, reloj, hecho, actuar);
             // The click returns at once; the cycle goes on its own.
             QTest::mouseClick(envio->cmdEnviar, Qt::LeftButton);
             QVERIFY(ciclo::esperar(CicloEnvio::actual()));
         }},
        {"balance from the send window", saldo, consulta,
         [&hecho, actuar](Escena &e, QPointer<QWidget> &ventana) {
             frmEnvio *envio = e.ventanaEnvio();
             QVERIFY(envio);
             ventana = envio;
             e.lenta(QStringLiteral("demo"));
             QTimer reloj;
             alLlegarPeticion(e, reloj, hecho, actuar);
             QTest::mousePress(envio->cmdSaldo, Qt::LeftButton);
             esperarFin();
         }},
        {"balance from the accounts window", saldo, consulta,
         [&hecho, actuar](Escena &e, QPointer<QWidget> &ventana) {
             e.mostrar();
             runtime::Forms::run(QStringLiteral("frmCanales.Show"));
             frmCanales *cuentas = runtime::Forms::find<frmCanales>();
             QVERIFY(cuentas);
             ventana = cuentas;
             const QList<QTreeWidgetItem *> items =
                 cuentas->ListView1->findItems(QStringLiteral("Cuenta_demo"), Qt::MatchExactly, 0);
             QCOMPARE(items.size(), 1);
             cuentas->ListView1->setCurrentItem(items.first());
             e.lenta(QStringLiteral("demo"));
             QTimer reloj;
             alLlegarPeticion(e, reloj, hecho, actuar);
             QTest::mouseClick(cuentas->cmdGetSaldo, Qt::LeftButton);
             esperarFin();
         }},
        {"account editor's check", saldo, consulta,
         [&hecho, actuar](Escena &e, QPointer<QWidget> &ventana) {
             e.mostrar();
             auto *editor = runtime::Forms::get<frmNewCanal>();
             ventana = editor;
             editor->CargarCuenta(
                 cnBaseDatos().query(QStringLiteral("select * from canales where canal = 1")));
             editor->txtNombre->setText(QStringLiteral("Revisada"));
             editor->show();
             QVERIFY(QTest::qWaitForWindowExposed(editor));
             e.lenta(QStringLiteral("demo"));
             QTimer reloj;
             alLlegarPeticion(e, reloj, hecho, actuar);
             editor->cmdAceptar->click();
             esperarFin();
         }},
        {"start-up check", saldo, consulta,
         [&hecho, actuar](Escena &e, QPointer<QWidget> &) {
             e.lenta(QStringLiteral("demo"));
             QTimer reloj;
             alLlegarPeticion(e, reloj, hecho, actuar);
             e.mostrar();
             esperarFin();
         }},
        {"list publication", QStringLiteral("publicando una Lista Web"),
         QStringLiteral("la publicación"),
         [&hecho, actuar](Escena &e, QPointer<QWidget> &ventana) {
             e.mostrar();
             // The list goes to the host as stored, scheme included.
             Plataforma::exec(QStringLiteral("update canales set Host = ?"), {e.p.sim.url()});
             Plataforma::exec(QStringLiteral("insert into Grupos (Grupo, Nombre) values (5, 'L')"));
             Plataforma::exec(QStringLiteral("insert into Abonados (Codigo, Alias, Canal) values "
                                             "('0034612345670', 'Ana', 1)"));
             Plataforma::exec(QStringLiteral(
                 "insert into AboGrup (Abonado, Grupo) values ('0034612345670', 5)"));
             auto *publicar = runtime::Forms::get<frmSubirListaWeb>();
             ventana = publicar;
             publicar->iGrupo = 5;
             publicar->ltag->setText(QStringLiteral("Web"));
             publicar->show();
             QVERIFY(QTest::qWaitForWindowExposed(publicar));
             e.lenta(QStringLiteral("demo"));
             QTimer reloj;
             alLlegarPeticion(e, reloj, hecho, actuar);
             publicar->cmdPublicar->click();
             esperarFin();
         }},
        {"manual import", QStringLiteral("realizando una importación"),
         QStringLiteral("la importación"),
         [&hecho, actuar](Escena &e, QPointer<QWidget> &) {
             e.mostrar();
             esperarFin();
             // Lines enough for the import to go on for many turns: a window opened under it is
             // answered while it still runs.
             QByteArray lineas = "612345670;uno\r\n612345671;dos\r\n";
             for (int i = 0; i < 20000; ++i)
                 lineas +=
                     QByteArray("6125") + QByteArray::number(i).rightJustified(5, '0') + ";x\r\n";
             const QString ruta = e.p.writeFile(QStringLiteral("import.txt"), lineas);
             // The import is a job: the action comes in from the event loop, before its first
             // step.
             QTimer::singleShot(0, [&hecho, actuar] {
                 QVERIFY(RutinaEnCurso::enCurso());
                 hecho = true;
                 actuar();
             });
             QVERIFY(msImportar(ruta, false, false, QStringLiteral("-1"), false));
             esperarFin();
             QCOMPARE(Plataforma::scalar(QStringLiteral("select count(*) from envios where "
                                                        "Mensaje in ('uno', 'dos')"))
                          .toInt(),
                      2);
         }},
        {"due-run pass", QStringLiteral("preparando los Dadovezo programados"),
         QStringLiteral("la preparación"),
         [&hecho, actuar](Escena &e, QPointer<QWidget> &) {
             e.mostrar();
             esperarFin();
             programadoVencido(e, QStringLiteral("0034612345670"));
             // More sends due, to other numbers: the pass goes on for many turns, long enough
             // for a window opened under it to be answered while it still runs.
             Plataforma::copiasDelProgramado(2, 200);
             // The tick's pass is a job once a send is due: the action comes in from the event
             // loop, before the first run is queued.
             QTimer::singleShot(0, [&hecho, actuar] {
                 QVERIFY(RutinaEnCurso::enCurso());
                 hecho = true;
                 actuar();
             });
             QVERIFY(runtime::Forms::run(QStringLiteral("clsTareasPendientes.ReLoad"))
                         .value<QObject *>());
             esperarFin();
             QVERIFY(cnBaseDatos().isOpen());
             QCOMPARE(Plataforma::scalar(QStringLiteral("select count(*) from envios where "
                                                        "Abonado = '0034612345670'"))
                          .toInt(),
                      1);
         }},
    };
}

enum class Accion { CajaPrincipal, MenuSalir, BarraSalir, BandejaSalir, SuVentana };

enum class Interrupcion { CajaAbierta, Tic, OtraRutina, SuCaja, CierreEnEspera };

// The balance queries and the publication: jobs resumed on the platform's reply, each with boxes
// of its own that come once it is over.
bool conCajas(const QByteArray &rutina)
{
    return rutina.startsWith("balance") || rutina == "account editor's check" ||
           rutina == "start-up check" || rutina == "list publication";
}

// One row for each routine and each of `casos`, where `admite` takes the pair.
template <class Caso>
void filas(const char *columna, const QList<std::pair<const char *, Caso>> &casos,
           const std::function<bool(const QByteArray &, Caso)> &admite = {})
{
    QTest::addColumn<int>("rutina");
    QTest::addColumn<int>(columna);
    bool hecho = false;
    const QList<RutinaCaso> r = rutinas({}, hecho);
    for (int i = 0; i < r.size(); ++i) {
        for (const auto &[nombre, caso] : casos) {
            if (!admite || admite(QByteArray(r.at(i).nombre), caso))
                QTest::addRow("%s, %s", r.at(i).nombre, nombre) << i << int(caso);
        }
    }
}

bool esEnvio(const RutinaCaso &caso)
{
    return caso.hace == QStringLiteral("realizando un envío");
}

int enTabla(const QString &tabla, const QString &mensaje)
{
    return Plataforma::scalar(
               QStringLiteral("select count(*) from %1 where Mensaje = ?").arg(tabla), {mensaje})
        .toInt();
}

// The user's ways to another database: the menu's "Base de datos", and the chooser, open since
// before the routine, accepted with "Aceptar Selección" or with "Cancelar", which accepts too.
enum class Eleccion { Menu, Aceptar, Cancelar };

// The refusal of an action that waits for the routine.
QString esperar(const RutinaCaso &caso)
{
    return kOcupado + caso.hace + QStringLiteral(".\r\n\r\nEspere a que termine ") + caso.termine +
           QStringLiteral(" e inténtelo de nuevo.");
}

// Another database beside the open one, with an account 1 and an outbox row 1 of its own: what
// a reply that belongs to the open one must never reach.
QString otraBase(const Escena &e)
{
    const QString ruta = e.p.path(QStringLiteral("otra.mdb"));
    if (!QFile::copy(QStringLiteral(CVM_BINARY_DIR "/bin/mensajes.mdb"), ruta) ||
        !QFile::setPermissions(ruta, QFile::ReadOwner | QFile::WriteOwner))
        qFatal("cannot copy the other database");
    db::Connection b;
    if (!b.open(ruta))
        qFatal("cannot open the other database");
    b.execute(QStringLiteral("insert into canales (Canal, Nombre, MaxMen, Host, Puerto, Usuario, "
                             "Saldo, Principal, Remitente, remopc, tini, tfin, imptextos, Movil) "
                             "values (1, 'Cuenta_B', 160, ?, 80, 'demo', 5, 1, 'REM_B', 1, '', '', "
                             "0, '0034699999999')"),
              {e.p.sim.host()});
    b.execute(QStringLiteral("insert into envios (Id, Registro, Canal, Abonado, Mensaje, intento) "
                             "values (1, '2026-12-01 09:00:00', 1, '612345679', 'b1', 2)"));
    return ruta;
}

// What a database holds that a routine may write: its account 1, its outbox, its history.
QStringList contenido(db::Connection &c)
{
    QStringList out;
    for (const char *sql : {"select Saldo, Remitente, Movil from canales where Canal = 1",
                            "select Id, Mensaje from envios order by Id",
                            "select Mensaje from HEnvios order by Mensaje"}) {
        const db::Recordset rs = c.query(QString::fromLatin1(sql));
        for (const QVariantList &fila : rs.rows()) {
            QStringList campos;
            for (const QVariant &v : fila)
                campos << v.toString();
            out << campos.join(QLatin1Char('|'));
        }
        out << QStringLiteral("--");
    }
    return out;
}

QStringList contenido(const QString &ruta)
{
    db::Connection c;
    if (!c.open(ruta, db::kModeRead))
        return {QStringLiteral("cannot open ") + ruta};
    return contenido(c);
}

// The chooser as the user works it: another file, "Probar conexión", then `boton`.
void elegirEnSelector(mdiMain *main, const QString &ruta, Eleccion eleccion)
{
    ModalDriver driver({[&](QWidget *w) {
        auto *selector = static_cast<frmSelectDB *>(w);
        selector->lblFichero->setText(ruta);
        selector->XPButton1->click();
        QVERIFY(selector->cmdAdd->isEnabled());
        (eleccion == Eleccion::Aceptar ? selector->cmdAdd : selector->cmdClose)->click();
    }});
    frmSelectDB::mostrarPreparado(QStringLiteral("keyBD"), main);
    QVERIFY(driver.done());
}

} // namespace

class tst_cierre_en_rutina final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void closingWhileARoutineRuns_data()
    {
        filas<Accion>("codigoAccion",
                      {{"main window's close box", Accion::CajaPrincipal},
                       {"menu Salir", Accion::MenuSalir},
                       {"toolbar Salir, clicked", Accion::BarraSalir},
                       {"tray Salir", Accion::BandejaSalir},
                       {"its own window", Accion::SuVentana}},
                      [](const QByteArray &rutina, Accion accion) {
                          // These routines are started from the main window.
                          return accion != Accion::SuVentana ||
                                 !(rutina == "batch post" || rutina == "start-up check" ||
                                   rutina.startsWith("manual import") ||
                                   rutina.startsWith("due-run pass"));
                      });
    }

    void closingWhileARoutineRuns()
    {
        QFETCH(int, rutina);
        QFETCH(int, codigoAccion);
        const auto accion = Accion(codigoAccion);
        Escena e;
        QPointer<QWidget> ventana;
        bool hecho = false;
        QStringList avisosDurante;
        // The send window that started a forced send holds nothing of the cycle: it closes.
        bool ventanaLibre = false;
        auto actuar = [&] {
            switch (accion) {
            case Accion::CajaPrincipal:
                cajaCerrar(e.main);
                break;
            case Accion::MenuSalir:
                e.main->accion(QStringLiteral("keyExit"))->trigger();
                break;
            case Accion::BarraSalir: {
                auto *barra = e.main->findChild<QToolBar *>();
                QVERIFY(barra);
                QWidget *boton = barra->widgetForAction(e.main->accion(QStringLiteral("Salir")));
                QVERIFY(boton);
                QTest::mouseClick(boton, Qt::LeftButton);
                break;
            }
            case Accion::BandejaSalir:
                e.main->accion(QStringLiteral("mnucerrar"))->trigger();
                break;
            case Accion::SuVentana:
                QVERIFY(ventana);
                if (auto *marco = qobject_cast<QMdiSubWindow *>(ventana->parentWidget()))
                    QCOMPARE(marco->close(), ventanaLibre);
                else
                    cajaCerrar(ventana);
                break;
            }
            avisosDurante = e.avisos();
        };
        const RutinaCaso caso = rutinas(actuar, hecho).at(rutina);
        ventanaLibre = accion == Accion::SuVentana && esEnvio(caso);
        caso.correr(e, ventana);
        QVERIFY2(hecho, "the action never ran during the routine");
        if (ventanaLibre) {
            QCOMPARE(e.avisos(), QStringList());
            QVERIFY(!ventana || !ventana->isVisible());
            QCOMPARE(enTabla(QStringLiteral("HEnvios"), QStringLiteral("m0")), 1);
            QCOMPARE(e.p.sim.messages().size(), 1);
            return;
        }
        const QString esperado =
            aviso(caso.hace, caso.termine,
                  accion == Accion::SuVentana ? QStringLiteral("la ventana")
                                              : QStringLiteral("la aplicación"));
        // Said at once, once, and the routine went on to its end under live windows.
        QCOMPARE(avisosDurante, QStringList{esperado});
        QCOMPARE(e.avisos(), QStringList{esperado});
        QVERIFY(e.salidas.isEmpty());
        QVERIFY(e.main);
        QVERIFY(cnBaseDatos().isOpen());
        // Its window stays, but for the editor that saves and closes once its check is over.
        if (accion == Accion::SuVentana && QByteArray(caso.nombre) == "account editor's check")
            QCOMPARE(
                Plataforma::scalar(QStringLiteral("select Nombre from canales where Canal = 1"))
                    .toString(),
                QStringLiteral("Revisada"));
        else if (accion == Accion::SuVentana)
            QVERIFY(ventana && ventana->isVisible());

        // Once it is over, the program closes at the first asking.
        QCoreApplication::processEvents();
        QVERIFY(e.main->close());
        QCOMPARE(e.salidas, QList<int>{0});
    }

    // What the user or the program does while a routine waits on a slow platform: a box kept
    // open, the main timer's tick, another routine asked for. One routine runs at a time, and
    // nothing of a send waits for a box.
    void interruptionsWhileARoutineRuns_data()
    {
        filas<Interrupcion>("codigoInterrupcion",
                            {{"a box left open", Interrupcion::CajaAbierta},
                             {"the main tick", Interrupcion::Tic},
                             {"another routine asked for", Interrupcion::OtraRutina},
                             {"its own box left open", Interrupcion::SuCaja},
                             {"the close refusal left open", Interrupcion::CierreEnEspera}},
                            [](const QByteArray &rutina, Interrupcion i) {
                                return conCajas(rutina) || (i != Interrupcion::SuCaja &&
                                                            i != Interrupcion::CierreEnEspera);
                            });
    }

    void interruptionsWhileARoutineRuns()
    {
        QFETCH(int, rutina);
        QFETCH(int, codigoInterrupcion);
        const auto interrupcion = Interrupcion(codigoInterrupcion);
        Escena e;
        // Another account's message waits too: a cycle started by mistake would post it, and a
        // send has a next account to go on to.
        Plataforma::encolar(2, QStringLiteral("612345672"), QStringLiteral("m2"));
        int ciclos = 0;
        const QMetaObject::Connection c = QObject::connect(
            &AppEvents::instance(), &AppEvents::sendCycleChanged, [&ciclos](bool enviando) {
                if (enviando)
                    ++ciclos;
            });
        const auto fin = qScopeGuard([c] { QObject::disconnect(c); });
        QPointer<QWidget> ventana;
        bool hecho = false;
        bool envio = false;
        bool respuestaBajoLaCaja = false;
        bool siguienteBajoLaCaja = false;
        QStringList avisosDurante;
        int peticionesDurante = -1;
        auto actuar = [&] {
            switch (interrupcion) {
            case Interrupcion::CajaAbierta: {
                QDialog caja(e.main);
                QTimer mirar;
                mirar.setInterval(5);
                QObject::connect(&mirar, &QTimer::timeout, [&] {
                    respuestaBajoLaCaja =
                        enTabla(QStringLiteral("HEnvios"), QStringLiteral("m0")) == 1 &&
                        enTabla(QStringLiteral("envios"), QStringLiteral("m0")) == 0;
                    siguienteBajoLaCaja =
                        enTabla(QStringLiteral("HEnvios"), QStringLiteral("m2")) == 1;
                    if (respuestaBajoLaCaja && siguienteBajoLaCaja)
                        caja.accept();
                });
                // A send must not need the box closed; for the other routines the user closes it
                // after a while (the rows below hold it open until a send went).
                QTimer::singleShot(envio ? 10000 : 2 * kLento, &caja, &QDialog::reject);
                mirar.start();
                caja.exec();
                break;
            }
            case Interrupcion::Tic:
                QVERIFY(QMetaObject::invokeMethod(e.main->Timer1, "timeout"));
                break;
            case Interrupcion::OtraRutina: {
                const int antes = peticiones(e);
                runtime::Forms::run(QStringLiteral("frmEnvio.Show"));
                frmEnvio *w = runtime::Forms::find<frmEnvio>();
                QVERIFY(w);
                w->Timer1->stop();
                short boton = 1, mayusculas = 0;
                float x = 1, y = 1;
                // A press already on its way when the routine began.
                Q_EMIT w->cmdSaldo->MouseDown(boton, mayusculas, x, y);
                avisosDurante = e.avisos();
                peticionesDurante = peticiones(e) - antes;
                break;
            }
            case Interrupcion::SuCaja:
                break;
            case Interrupcion::CierreEnEspera:
                cajaCerrar(e.main);
                break;
            }
        };
        const RutinaCaso caso = rutinas(actuar, hecho).at(rutina);
        envio = esEnvio(caso);
        const QByteArray nombre = caso.nombre;
        // Its own box: the version question of the start-up check, which shows no other; the
        // refusal of an inactive account for the rest.
        if (interrupcion == Interrupcion::SuCaja && nombre == "start-up check")
            QVERIFY(e.p.sim.setConfig({{"version", QStringLiteral("326")}}));
        else if (interrupcion == Interrupcion::SuCaja)
            QVERIFY(e.p.sim.setAccount(QStringLiteral("demo"), {{"active", false}}));
        std::optional<CajaQueQueda> caja;
        if (interrupcion == Interrupcion::SuCaja || interrupcion == Interrupcion::CierreEnEspera)
            caja.emplace(
                e.p.dialogs,
                [interrupcion](const QString &texto) {
                    return texto.startsWith(kOcupado) ==
                           (interrupcion == Interrupcion::CierreEnEspera);
                },
                [&e] {
                    QMetaObject::invokeMethod(e.main->Timer1, "timeout", Qt::QueuedConnection);
                },
                [] { return enTabla(QStringLiteral("HEnvios"), QStringLiteral("m2")) == 1; });
        caso.correr(e, ventana);
        esperarFin();
        QVERIFY2(hecho, "the interruption never came during the routine");
        if (e.main)
            e.main->Timer1->stop();
        QVERIFY(!RutinaEnCurso::enCurso());
        QVERIFY(e.main);
        QVERIFY(cnBaseDatos().isOpen());
        switch (interrupcion) {
        case Interrupcion::CajaAbierta:
            if (envio) {
                QVERIFY2(respuestaBajoLaCaja, "the reply waited for the box");
                QVERIFY2(siguienteBajoLaCaja, "the next account's batch waited for the box");
            }
            break;
        case Interrupcion::Tic:
            QCOMPARE(ciclos, envio ? 1 : 0);
            break;
        case Interrupcion::SuCaja:
        case Interrupcion::CierreEnEspera: {
            QVERIFY2(caja->vista, "the box never came");
            if (interrupcion == Interrupcion::SuCaja)
                QVERIFY2(caja->libreAlAbrir, "the routine ran on under its own box");
            QVERIFY2(caja->rutinaBajoLaCaja, "the routine waited for the box");
            QVERIFY2(caja->listoBajoLaCaja, "the other account's send waited for the box");
            // The routine's reply was applied: its box, the balance, the saved account.
            const bool aceptada = interrupcion == Interrupcion::CierreEnEspera;
            const QStringList cajas = e.p.dialogs.texts();
            if (nombre == "list publication")
                QVERIFY(!cajas
                             .filter(aceptada ? QStringLiteral("realizada correctamente")
                                              : QStringLiteral("FALLO en la Publicación"))
                             .isEmpty());
            else if (nombre == "account editor's check")
                QCOMPARE(Plataforma::scalar(QStringLiteral("select Nombre from canales where "
                                                           "Canal = 1"))
                             .toString(),
                         aceptada ? QStringLiteral("Revisada") : QStringLiteral("Cuenta_demo"));
            else if (aceptada || nombre == "start-up check")
                QCOMPARE(
                    Plataforma::scalar(QStringLiteral("select Saldo from canales where Canal = 1"))
                        .toInt(),
                    100);
            else
                QVERIFY(!cajas.filter(QStringLiteral("Autentificación Denegada")).isEmpty());
            // Nothing posted twice: the routine's request and the other account's batch, after
            // the start-up check of the main window the other routines are started from.
            QCOMPARE(peticiones(e), nombre == "start-up check" ? 2 : 3);
            QCOMPARE(e.p.sim.messages().size(), 1);
            QCOMPARE(enTabla(QStringLiteral("HEnvios"), QStringLiteral("m2")), 1);
            return;
        }
        case Interrupcion::OtraRutina:
            QCOMPARE(peticionesDurante, 0);
            QCOMPARE(avisosDurante,
                     QStringList{kOcupado + caso.hace +
                                 QStringLiteral(".\r\n\r\nEspere a que termine ") + caso.termine +
                                 QStringLiteral(" e inténtelo de nuevo.")});
            break;
        }
        if (envio) {
            // Each message once.
            QCOMPARE(enTabla(QStringLiteral("HEnvios"), QStringLiteral("m0")), 1);
            QCOMPARE(enTabla(QStringLiteral("HEnvios"), QStringLiteral("m2")), 1);
            QCOMPARE(e.p.sim.messages().size(), 2);
        } else {
            QCOMPARE(enTabla(QStringLiteral("HEnvios"), QStringLiteral("m2")), 0);
        }
    }

    // The close box pressed while an import or a due-run pass works, its refusal left open: the
    // routine's work ends under the box (its rows stored, its working copy gone, its last log
    // line), and the next tick's batch goes while the box still stands.
    void eachRoutinesWorkEndsUnderTheCloseRefusal_data()
    {
        QTest::addColumn<QString>("rutina");
        QTest::addColumn<QString>("hace");
        QTest::addColumn<QString>("termine");
        QTest::newRow("manual import") << "manual" << QStringLiteral("realizando una importación")
                                       << QStringLiteral("la importación");
        QTest::newRow("automatic import, in the cycle")
            << "automatica" << QStringLiteral("realizando un envío") << QStringLiteral("el envío");
        QTest::newRow("due-run pass")
            << "programados" << QStringLiteral("preparando los Dadovezo programados")
            << QStringLiteral("la preparación");
    }

    void eachRoutinesWorkEndsUnderTheCloseRefusal()
    {
        QFETCH(QString, rutina);
        QFETCH(QString, hace);
        QFETCH(QString, termine);
        Escena e;
        e.mostrar();
        // The start-up check is over before the routine starts.
        esperarFin();
        e.main->Timer1->stop();
        // Another account's message waits: the batch that shows nothing is held any more.
        Plataforma::encolar(2, QStringLiteral("612345672"), QStringLiteral("m2"));
        Plataforma::exec(QStringLiteral("update opciones set maxlote = 500"));
        const int lineas = 3000;
        QByteArray fichero;
        for (int i = 0; i < lineas; ++i)
            fichero += QByteArray::number(612000000 + i) + ";importado\r\n";
        QString intercambio;
        QStringList log;
        const QMetaObject::Connection registro = QObject::connect(
            &logModel(), &LogModel::rowsInserted,
            [&log](const QModelIndex &, int desde, int hasta) {
                for (int i = desde; i <= hasta; ++i)
                    log << logModel().lines().at(i).section(QStringLiteral(" - "), 1);
            });
        const auto fin = qScopeGuard([registro] { QObject::disconnect(registro); });
        CajaQueQueda caja(
            e.p.dialogs, [](const QString &texto) { return texto.startsWith(kOcupado); },
            [&e] { QMetaObject::invokeMethod(e.main->Timer1, "timeout", Qt::QueuedConnection); },
            [] { return enTabla(QStringLiteral("HEnvios"), QStringLiteral("m2")) == 1; });
        // The close box, as soon as the routine works (an import once it reads its file),
        // wherever the event loop is then.
        bool hecho = false;
        QTimer reloj;
        reloj.setInterval(0);
        QObject::connect(&reloj, &QTimer::timeout, [&] {
            if (hecho || !RutinaEnCurso::enCurso() ||
                (rutina != QLatin1String("programados") &&
                 log.filter(QStringLiteral("Importando ")).isEmpty()))
                return;
            hecho = true;
            cajaCerrar(e.main);
        });
        reloj.start();
        if (rutina == QLatin1String("manual")) {
            const QString ruta = e.p.writeFile(QStringLiteral("import.txt"), fichero);
            QTimer::singleShot(
                0, [ruta] { msImportar(ruta, false, false, QStringLiteral("-1"), false); });
        } else if (rutina == QLatin1String("automatica")) {
            intercambio = e.p.writeFile(QStringLiteral("intercambio.txt"), fichero);
            runtime::Settings::set(QStringLiteral("ImportA"), QStringLiteral("Path"), intercambio);
            QTimer::singleShot(0, [] { SendMessage(); });
        } else {
            // Two sends due: one to a number no way in takes, which the pass logs, and one that
            // is queued.
            for (int codigo : {1, 2}) {
                const QString numero =
                    codigo == 1 ? QStringLiteral("abc") : QStringLiteral("0034612345670");
                Plataforma::exec(
                    QStringLiteral("insert into Automaticos (Codigo, Nombre, TareaProgramada, "
                                   "Hora, Periodicidad, FechaIni, FechaFin, Cada) values (?, "
                                   "'P', 1, '1899-12-30 10:45:00', 1, ?, ?, 1)"),
                    {codigo, QDateTime(QDate(2026, 12, 1), QTime(0, 0)),
                     QDateTime(QDate(9999, 12, 31), QTime(0, 0))});
                Plataforma::exec(QStringLiteral("insert into Abonados (Codigo, Alias, Canal) "
                                                "values (?, ?, 1)"),
                                 {numero, QStringLiteral("P%1").arg(codigo)});
                Plataforma::exec(QStringLiteral("insert into AboAuto (Automatico, Abonado, "
                                                "Mensaje) values (?, ?, 'x')"),
                                 {codigo, numero});
            }
            e.p.clock.advance(60000);
            QTimer::singleShot(0, e.main->Timer1, [&e] {
                QVERIFY(QMetaObject::invokeMethod(e.main->Timer1, "timeout"));
            });
        }
        QVERIFY(QTest::qWaitFor([&caja] { return caja.vista; }, 30000));
        esperarFin();
        e.main->Timer1->stop();
        QCOMPARE(e.avisos(), QStringList{aviso(hace, termine, QStringLiteral("la aplicación"))});
        QVERIFY2(caja.rutinaBajoLaCaja, "the routine waited for the box");
        QVERIFY2(caja.listoBajoLaCaja, "the next batch waited for the box");
        QVERIFY(e.salidas.isEmpty());
        QVERIFY(cnBaseDatos().isOpen());
        if (rutina == QLatin1String("programados")) {
            QCOMPARE(enTabla(QStringLiteral("envios"), QStringLiteral("x")) +
                         enTabla(QStringLiteral("HEnvios"), QStringLiteral("x")),
                     1);
            return;
        }
        QVERIFY2(log.contains(QStringLiteral("Importados %1 Dadovezo de %1").arg(lineas)),
                 qPrintable(log.filter(QStringLiteral("Importados")).join(QLatin1Char('\n'))));
        QCOMPARE(enTabla(QStringLiteral("envios"), QStringLiteral("importado")) +
                     enTabla(QStringLiteral("HEnvios"), QStringLiteral("importado")),
                 lineas);
        QCOMPARE(QDir(e.p.dir.path()).entryList({QStringLiteral("Import_*")}), QStringList());
        if (!intercambio.isEmpty())
            QVERIFY(!QFileInfo::exists(intercambio));
    }

    // Account 1's batch is posted while the user asks account 2's balance: the query waits for
    // the batch (one routine at a time), and each account keeps the mobile and the sender of its
    // own reply.
    void eachAccountKeepsItsOwnValues()
    {
        Escena e;
        e.mostrar();
        Plataforma::encolar(1, QStringLiteral("612345670"), QStringLiteral("m0"));
        e.lenta(QStringLiteral("demo"));
        frmCanales *cuentas = nullptr;
        auto consultar = [&] { QTest::mouseClick(cuentas->cmdGetSaldo, Qt::LeftButton); };
        bool hecho = false;
        QTimer reloj;
        alLlegarPeticion(e, reloj, hecho, [&] {
            runtime::Forms::run(QStringLiteral("frmCanales.Show"));
            cuentas = runtime::Forms::find<frmCanales>();
            QVERIFY(cuentas);
            const QList<QTreeWidgetItem *> items =
                cuentas->ListView1->findItems(QStringLiteral("Otra"), Qt::MatchExactly, 0);
            QCOMPARE(items.size(), 1);
            cuentas->ListView1->setCurrentItem(items.first());
            consultar();
        });
        const int antes = peticiones(e);
        cicloEntero();
        QVERIFY(hecho);
        QCOMPARE(e.avisos(), QStringList{kOcupado + QStringLiteral("realizando un envío.\r\n\r\n"
                                                                   "Espere a que termine el "
                                                                   "envío e inténtelo de nuevo.")});
        QCOMPARE(peticiones(e), antes + 1);
        QCOMPARE(Plataforma::rows(
                     QStringLiteral("select Canal, Movil, Remitente from canales order by Canal")),
                 QStringList({"1|0034600000000|600000000", "2||"}));
        consultar();
        esperarFin();
        QCOMPARE(Plataforma::rows(
                     QStringLiteral("select Canal, Movil, Remitente from canales order by Canal")),
                 QStringList({"1|0034600000000|600000000", "2|0034611111111|611111111"}));
        QCOMPARE(Plataforma::scalar(QStringLiteral("select count(*) from HEnvios")).toInt(), 1);
    }

    // Choosing another database while a routine works on the open one, whichever way the user
    // takes, is refused with what runs: the routine ends on the database it started on, and the
    // other database is left as it was.
    void choosingADatabaseWhileARoutineRuns_data()
    {
        filas<Eleccion>("codigoEleccion", {{"menu Base de datos", Eleccion::Menu},
                                           {"chooser's Aceptar Selección", Eleccion::Aceptar},
                                           {"chooser's Cancelar", Eleccion::Cancelar}});
    }

    void choosingADatabaseWhileARoutineRuns()
    {
        QFETCH(int, rutina);
        QFETCH(int, codigoEleccion);
        const auto eleccion = Eleccion(codigoEleccion);
        Escena e;
        const QString base = cnBaseDatos().path();
        const QString otra = otraBase(e);
        const QStringList otraAntes = contenido(otra);
        QPointer<QWidget> ventana;
        bool hecho = false;
        bool menuHabilitado = false;
        QStringList selectores;
        QStringList avisosDurante;
        auto actuar = [&] {
            if (eleccion == Eleccion::Menu) {
                // Should the chooser open, it is left at once, without accepting anything.
                ModalDriver driver({[](QWidget *w) { static_cast<QDialog *>(w)->reject(); }});
                QAction *menu = e.main->accion(QStringLiteral("keyBD"));
                menuHabilitado = menu->isEnabled();
                // A menu item shown disabled may still be reached by its command.
                if (menuHabilitado)
                    menu->trigger();
                else
                    e.main->menuClick(QStringLiteral("keyBD"));
                selectores = driver.seen;
            } else {
                elegirEnSelector(e.main, otra, eleccion);
            }
            avisosDurante = e.avisos();
        };
        const RutinaCaso caso = rutinas(actuar, hecho).at(rutina);
        caso.correr(e, ventana);
        esperarFin();
        QVERIFY2(hecho, "the choice never came during the routine");
        QCOMPARE(avisosDurante, QStringList{esperar(caso)});
        QCOMPARE(e.avisos(), QStringList{esperar(caso)});
        if (eleccion == Eleccion::Menu) {
            QCOMPARE(selectores, QStringList());
            // What conflicts with a send as a whole shows disabled while it runs.
            QCOMPARE(menuHabilitado, !esEnvio(caso));
        }
        QCOMPARE(cnBaseDatos().path(), base);
        QVERIFY(runtime::Settings::get(QStringLiteral("BD"), QStringLiteral("Path")) != otra);
        QCOMPARE(contenido(otra), otraAntes);
    }

    // A balance reply goes into the database its query started on, and nowhere else; so does a
    // batch's, which is kept for its own database until that opens again. Database A's account 1
    // gets 900 credits and the mobile 0034600000001 (its sender) from the platform; database B
    // has its own account 1, with an outbox row of the same number as A's.
    void aReplyStaysWithItsDatabase_data()
    {
        QTest::addColumn<QString>("como");
        QTest::newRow("balance, B chosen in the chooser") << "selector";
        QTest::newRow("balance, B opened under the query") << "saldo";
        QTest::newRow("batch, B opened under the post") << "lote";
    }

    void aReplyStaysWithItsDatabase()
    {
        QFETCH(QString, como);
        Escena e;
        const bool lote = como == QLatin1String("lote");
        const QString a = cnBaseDatos().path();
        const QString b = otraBase(e);
        const QStringList bAntes = contenido(b);
        QCOMPARE(bAntes, QStringList({"5|REM_B|0034699999999", "--", "1|b1", "--", "--"}));
        // The main window's start-up check is over before the platform changes its answer.
        QPointer<frmEnvio> envio;
        if (lote) {
            e.mostrar();
            QCOMPARE(Plataforma::encolar(1, QStringLiteral("612345670"), QStringLiteral("m0")),
                     qint64(1));
        } else {
            envio = e.ventanaEnvio();
            QVERIFY(envio);
            QCOMPARE(envio->iCanal, 1);
        }
        const QStringList aAntes = contenido(cnBaseDatos());
        QCOMPARE(aAntes.first(), QStringLiteral("100|600000000|0034600000000"));
        QVERIFY(
            e.p.sim.setAccount(QStringLiteral("demo"), {{"balance", 900},
                                                        {"mobile", QStringLiteral("0034600000001")},
                                                        {"fault", "slow"},
                                                        {"faultMs", 3000}}));
        bool hecho = false;
        QTimer reloj;
        alLlegarPeticion(e, reloj, hecho, [&] {
            if (como == QLatin1String("selector"))
                elegirEnSelector(e.main, b, Eleccion::Aceptar);
            else
                QVERIFY(AbrirBaseDatos(b));
        });
        if (lote) {
            QVERIFY(cicloEntero());
        } else {
            QTest::mousePress(envio->cmdSaldo, Qt::LeftButton);
            esperarFin();
        }
        QVERIFY(hecho);
        QCOMPARE(contenido(b), bAntes);
        if (como == QLatin1String("selector")) {
            QCOMPARE(e.avisos(),
                     QStringList{kOcupado + QStringLiteral("consultando el saldo de una Cuenta."
                                                           "\r\n\r\nEspere a que termine la "
                                                           "consulta e inténtelo de nuevo.")});
            QCOMPARE(cnBaseDatos().path(), a);
            QCOMPARE(contenido(cnBaseDatos()).first(),
                     QStringLiteral("900|600000001|0034600000001"));
            return;
        }
        // The reply, which came back to B, is said in the log and written into neither.
        QCOMPARE(Plataforma::log().filter(QStringLiteral("otra base de datos")).size(), 1);
        QVERIFY(AbrirBaseDatos(a));
        QCOMPARE(contenido(b), bAntes);
        if (lote) {
            // The batch's went out: A takes it as it opens again, once.
            QCOMPARE(contenido(cnBaseDatos()),
                     QStringList({"899|600000001|0034600000001", "--", "--", "m0", "--"}));
            QCOMPARE(e.p.sim.messages().size(), 1);
        } else {
            QCOMPARE(contenido(cnBaseDatos()), aAntes);
        }
    }

    // A close refused while the send window's balance query runs changes nothing: the window
    // stays as it was, whatever asks for it next, and the message taken back for change in it
    // goes back into the outbox once, when the window is closed after the query, or however
    // else the window is taken down.
    void aRefusedCloseKeepsTheWindowAndItsMessage_data()
    {
        QTest::addColumn<bool>("borrada");
        QTest::newRow("closed after the query") << false;
        QTest::newRow("taken down with its frame") << true;
    }

    void aRefusedCloseKeepsTheWindowAndItsMessage()
    {
        QFETCH(bool, borrada);
        Escena e;
        runtime::Settings::set(QStringLiteral("Tr"), QStringLiteral("Activo"), QStringLiteral("0"));
        Plataforma::encolar(1, QStringLiteral("612345670"), QStringLiteral("m0"));
        QVERIFY(e.p.sim.setAccount(QStringLiteral("demo"), {{"fault", "slow"}, {"faultMs", 2000}}));
        QPointer<frmEnvio> envio = e.ventanaEnvio();
        QVERIFY(envio);
        QCOMPARE(envio->modelo->rowCount(), 1);
        envio->ListView1->selectionModel()->select(envio->modelo->index(0, 0),
                                                   QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
        e.p.dialogs.queueAnswer(runtime::Answer::Yes);
        envio->cmdModificar->click();
        QVERIFY(envio->hayRetirado());
        QCOMPARE(enTabla(QStringLiteral("envios"), QStringLiteral("m0")), 0);
        if (borrada) {
            delete envio->parentWidget();
            QVERIFY(!envio);
            QCOMPARE(enTabla(QStringLiteral("envios"), QStringLiteral("m0")), 1);
            QCOMPARE(
                Plataforma::scalar(QStringLiteral("select count(*) from EnviosRetirados")).toInt(),
                0);
            return;
        }
        QTest::mousePress(envio->cmdSaldo, Qt::LeftButton);
        QVERIFY(RutinaEnCurso::enCurso());
        envio->CmdSalir->click();
        const QString rechazo = aviso(QStringLiteral("consultando el saldo de una Cuenta"),
                                      QStringLiteral("la consulta"), QStringLiteral("la ventana"));
        QCOMPARE(e.avisos(), QStringList{rechazo});
        e.main->accion(QStringLiteral("keyEnviar"))->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(envio);
        QVERIFY(envio->isVisible());
        QVERIFY(envio->hayRetirado());
        QCOMPARE(envio->txtMensaje->toPlainText(), QStringLiteral("m0"));
        QVERIFY(RutinaEnCurso::enCurso());
        esperarFin();
        QVERIFY(envio);
        QVERIFY(envio->hayRetirado());
        QCOMPARE(e.avisos(), QStringList{rechazo});

        envio->CmdSalir->click();
        QTRY_VERIFY(!envio);
        QVERIFY(!runtime::Forms::isLoaded<frmEnvio>());
        QCOMPARE(enTabla(QStringLiteral("envios"), QStringLiteral("m0")), 1);
        QCOMPARE(Plataforma::scalar(QStringLiteral("select count(*) from EnviosRetirados")).toInt(),
                 0);
    }

    // The real program: the main window's close box while a routine waits is refused, and the
    // program ends once asked again after it; an exit asked during the start-up ends the
    // process even from inside a dialog of the start-up.
    void realProgramClosesOnlyAfterTheRoutine_data()
    {
        QTest::addColumn<QString>("escena");
        QTest::addColumn<QStringList>("cajas");
        const QString consulta =
            aviso(QStringLiteral("consultando el saldo de una Cuenta"),
                  QStringLiteral("la consulta"), QStringLiteral("la aplicación"))
                .replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        QTest::newRow("start-up check") << "arranque" << QStringList{consulta};
        QTest::newRow("send window's balance") << "saldo" << QStringList{consulta};
        QTest::newRow("access password at start-up") << "clave" << QStringList();
    }

    void realProgramClosesOnlyAfterTheRoutine()
    {
        QFETCH(QString, escena);
        QFETCH(QStringList, cajas);
        Plataforma p({simCuenta(QStringLiteral("demo"), QStringLiteral("0034600000000"))});
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        const QString base = cnBaseDatos().path();
        cnBaseDatos().close();
        const QString cfg = p.path(QStringLiteral("cfg"));
        {
            QSettings s(cfg + QStringLiteral("/Corvane Dadovezo SMS.ini"), QSettings::IniFormat);
            s.setValue(QStringLiteral("BD/Path"), base);
            if (escena == QLatin1String("clave"))
                s.setValue(QStringLiteral("Tr/pwc"), AccessPassword::hash(QStringLiteral("x")));
        }
        if (escena != QLatin1String("clave"))
            QVERIFY(
                p.sim.setAccount(QStringLiteral("demo"), {{"fault", "slow"}, {"faultMs", 1500}}));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CVM_CONFIG_DIR"), cfg);
        env.insert(QStringLiteral("CVM_CLASS_REGISTRY"), cfg + QStringLiteral("/classes.ini"));
        env.insert(QStringLiteral("CVM_MESSAGE_HOST"), p.sim.host());
        env.insert(QStringLiteral("CVM_WEB_HOST"), p.sim.url());
        env.insert(QStringLiteral("CVM_SECURE_WEB_HOST"), p.sim.url());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        QProcess hijo;
        hijo.setProcessEnvironment(env);
        hijo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        hijo.start(QStringLiteral(CVM_BINARY_DIR "/bin/cierre_hijo"), {escena});
        QVERIFY(hijo.waitForStarted());
        const bool terminado = hijo.waitForFinished(60000);
        if (!terminado) {
            hijo.kill();
            hijo.waitForFinished();
        }
        const QStringList salida =
            QString::fromUtf8(hijo.readAllStandardOutput()).split(QLatin1Char('\n'));
        QVERIFY2(terminado, qPrintable(QStringLiteral("the program did not end when asked: ") +
                                       salida.join(QStringLiteral(" | "))));
        QCOMPARE(hijo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(hijo.exitCode(), 0);
        QStringList vistas;
        for (const QString &linea : salida) {
            if (linea.startsWith(QStringLiteral("Caja: ")))
                vistas << linea.mid(6);
        }
        QCOMPARE(vistas, cajas);
    }

    // An account whose password no key here opens: each routine that needs it says why and
    // what mends it, as the box at opening does, asks the platform nothing, and never blames
    // the user name or the password typed.
    void aPasswordNoKeyOpensIsSaidAsAtOpening_data()
    {
        QTest::addColumn<QString>("donde");
        QTest::newRow("balance from the send window") << "envio";
        QTest::newRow("balance from the accounts window") << "cuentas";
        QTest::newRow("account editor's check") << "editor";
        QTest::newRow("list publication") << "publicacion";
    }
    void aPasswordNoKeyOpensIsSaidAsAtOpening()
    {
        QFETCH(QString, donde);
        Escena e;
        // Another database's key where this one's was, as a restore over another leaves it.
        const QString clave = Secrets::keyFilePath(e.p.rutaBase());
        {
            QFile f(clave);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(f.write(QByteArray(32, 'k')), 32);
        }
        const QString guardada =
            Plataforma::scalar(QStringLiteral("select Clave from canales where Canal = 1"))
                .toString();
        e.mostrar();
        const int antes = peticiones(e);
        e.p.dialogs.clear();
        if (donde == QLatin1String("envio")) {
            frmEnvio *envio = e.ventanaEnvio();
            QVERIFY(envio);
            QTest::mousePress(envio->cmdSaldo, Qt::LeftButton);
        } else if (donde == QLatin1String("cuentas")) {
            runtime::Forms::run(QStringLiteral("frmCanales.Show"));
            frmCanales *cuentas = runtime::Forms::find<frmCanales>();
            QVERIFY(cuentas);
            const QList<QTreeWidgetItem *> items =
                cuentas->ListView1->findItems(QStringLiteral("Cuenta_demo"), Qt::MatchExactly, 0);
            QCOMPARE(items.size(), 1);
            cuentas->ListView1->setCurrentItem(items.first());
            QTest::mouseClick(cuentas->cmdGetSaldo, Qt::LeftButton);
        } else if (donde == QLatin1String("editor")) {
            auto *editor = runtime::Forms::get<frmNewCanal>();
            editor->CargarCuenta(
                cnBaseDatos().query(QStringLiteral("select * from canales where canal = 1")));
            editor->show();
            QVERIFY(QTest::qWaitForWindowExposed(editor));
            // Saved all the same: the password stays as stored, for the key brought back.
            e.p.dialogs.queueAnswer(runtime::Answer::Yes);
            editor->cmdAceptar->click();
        } else {
            Plataforma::exec(QStringLiteral("insert into Grupos (Grupo, Nombre) values (5, 'L')"));
            auto *publicar = runtime::Forms::get<frmSubirListaWeb>();
            publicar->iGrupo = 5;
            publicar->ltag->setText(QStringLiteral("Web"));
            publicar->show();
            QVERIFY(QTest::qWaitForWindowExposed(publicar));
            publicar->cmdPublicar->click();
        }
        QVERIFY(QTest::qWaitFor([&e] { return !e.p.dialogs.messages.isEmpty(); }, 30000));
        esperarFin();
        const QStringList cajas = e.p.dialogs.texts();
        QCOMPARE(cajas.size(), 1);
        const QString &caja = cajas.first();
        QVERIFY2(
            caja.contains(
                QStringLiteral(
                    "No se puede leer la contraseña de la Cuenta 'Cuenta_demo' en esta base de "
                    "datos: el fichero de clave que la acompaña (%1) no es el suyo, pues no abre "
                    "ninguna de sus contraseñas.")
                    .arg(clave)) &&
                caja.contains(QStringLiteral("aparte ese fichero (muévalo a otra carpeta) y "
                                             "abra \"Cuentas\", edite la Cuenta y escriba de "
                                             "nuevo su contraseña.")),
            qPrintable(caja));
        QVERIFY2(!caja.contains(QLatin1String("Autentificación")), qPrintable(caja));
        QVERIFY2(!caja.contains(QLatin1String("No se puede leer la clave de la cuenta")),
                 qPrintable(caja));
        if (donde == QLatin1String("publicacion"))
            QVERIFY(caja.startsWith(QStringLiteral("FALLO en la Publicación de Lista\r\n")));
        if (donde == QLatin1String("editor"))
            QVERIFY(caja.endsWith(QStringLiteral("\r\n¿Desea guardar la cuenta de todas formas?")));
        QCOMPARE(peticiones(e), antes);
        QCOMPARE(Plataforma::scalar(QStringLiteral("select Clave from canales where Canal = 1"))
                     .toString(),
                 guardada);
    }
};

CVM_TEST_MAIN(tst_cierre_en_rutina)
#include "tst_cierre_en_rutina.moc"
