// The open database's files as the chooser leaves them, and the windows a switch of database
// reaches.
#include "Fixture.h"

#include "controls/crtAutoComplete.h"
#include "runtime/QtDialogs.h"
#include "sending/ui/BandejaModelo.h"
#include "sending/ui/frmEnvio.h"
#include "shell/mdoDB.h"
#include "shell/ui/frmSelectDB.h"
#include "support/TestMain.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Scripted boxes, and the real file picker.
class SelectorDeVerdad final : public runtime::ScriptedDialogs
{
public:
    std::optional<QString> fileOpen(const runtime::FileOpenRequest &request,
                                    QWidget *owner) override
    {
        return m_selector.fileOpen(request, owner);
    }

private:
    runtime::QtDialogs m_selector;
};

// This process's locks on a file as /proc/locks lists them (kind, mode and bytes), SQLite's
// and the program's own.
QStringList cerrojos(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {QStringLiteral("no existe ") + path};
    const QString inodo = QLatin1Char(':') + QString::number(st.st_ino);
    const QString proceso = QString::number(::getpid());
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return {QStringLiteral("sin /proc/locks")};
    QStringList out;
    for (const QByteArray &linea : locks.readAll().split('\n')) {
        // "1: POSIX  ADVISORY  READ 4321 08:01:123456 128 128"; a waiter's line has "->".
        const QStringList campos = QString::fromLatin1(linea).simplified().split(QLatin1Char(' '));
        if (campos.size() < 8 || campos.at(1) == QLatin1String("->") ||
            !campos.at(5).endsWith(inodo))
            continue;
        const bool nuestro = campos.at(4) == proceso || (campos.at(1) == QLatin1String("OFDLCK") &&
                                                         campos.at(4) == QLatin1String("-1"));
        if (nuestro)
            out << QFileInfo(path).fileName() + QLatin1Char(' ') +
                       campos.mid(1, 3).join(QLatin1Char(' ')) + QLatin1Char(' ') +
                       campos.mid(6).join(QLatin1Char(' '));
    }
    out.sort();
    return out;
}

// The real picker, opened in the database's folder, with every file shown and listed with its
// type (whatever the picker reads of a file it has read by then); then cancelled.
ModalDriver::Handler verTodoYCancelar(const QString &base)
{
    return [base](QWidget *w) {
        auto *picker = qobject_cast<QFileDialog *>(w);
        QVERIFY(picker);
        QCOMPARE(picker->directory().absolutePath(), QFileInfo(base).absolutePath());
        picker->selectNameFilter(picker->nameFilters().constLast());
        auto *modelo = picker->findChild<QFileSystemModel *>();
        QVERIFY(modelo);
        QVERIFY(QTest::qWaitFor([&] {
            for (const char *sufijo : {"", "-shm", "-wal"}) {
                const QModelIndex i = modelo->index(base + QLatin1String(sufijo));
                if (!i.isValid() || modelo->type(i).isEmpty())
                    return false;
            }
            return true;
        }));
        picker->reject();
    };
}

} // namespace

class tst_cambio_base final : public QObject
{
    Q_OBJECT

    std::unique_ptr<Fixture> f;

private Q_SLOTS:
    void init() { f = std::make_unique<Fixture>(); }
    void cleanup() { f.reset(); }

    // "Examinar" in the open database's folder, the real picker listing every file there, then
    // "Probar" on that database: SQLite's locks on the database and on its shared-memory file
    // (the read lock on byte 128 that tells another program a connection uses it) are all
    // still held, as is the program's own. A picker that read a file to learn its type closed a
    // descriptor of it, and that drops every lock of the process on it.
    void thePickerAndTheProbeKeepTheDatabaseLocks()
    {
        const QString base = f->makeDb();
        QVERIFY(AbrirBaseDatos(base));
        runtime::Settings::set("BD", "Path", base);
        cnBaseDatos().execute(QStringLiteral("insert into Grupos values (1, 'Uno')"));
        const QString memoria = base + QStringLiteral("-shm");
        auto todos = [&] { return cerrojos(base) + cerrojos(memoria); };
        const QStringList antes = todos();
        QVERIFY2(antes.contains(QStringLiteral("mensajes.mdb-shm POSIX ADVISORY READ 128 128")),
                 qPrintable(antes.join(QLatin1Char('\n'))));
        QVERIFY2(antes.contains(
                     QStringLiteral("mensajes.mdb OFDLCK ADVISORY WRITE 2147483647 2147483647")),
                 qPrintable(antes.join(QLatin1Char('\n'))));

        SelectorDeVerdad dialogos;
        QStringList trasExaminar;
        QStringList trasProbar;
        ModalDriver driver({[&](QWidget *w) {
                                auto *selector = static_cast<frmSelectDB *>(w);
                                selector->cmdexaminar->click();
                                trasExaminar = todos();
                                selector->XPButton1->click();
                                trasProbar = todos();
                                selector->close();
                            },
                            verTodoYCancelar(base)});
        frmSelectDB::mostrarPreparado(QStringLiteral("keyBD"));
        QVERIFY(driver.done());
        QCOMPARE(trasExaminar, antes);
        QCOMPARE(trasProbar, antes);
        QCOMPARE(dialogos.texts(),
                 QStringList{QStringLiteral("Base de datos aceptada, pulse Aceptar Selección")});
        QVERIFY(EsBaseDatosAbierta(base));
    }

    // The real picker in the open database's folder offers nothing that changes a file: its
    // right-click menu on the shared-memory file has no delete or rename to choose, and no new
    // folder; the Delete key asks nothing and removes nothing, and no name can be edited.
    // Deleting that file under the program would leave the next reader a new one, and two
    // programs no longer seeing each other's locks.
    void thePickerChangesNoFile()
    {
        const QString base = f->makeDb();
        QVERIFY(AbrirBaseDatos(base));
        runtime::Settings::set("BD", "Path", base);
        const QString memoria = base + QStringLiteral("-shm");
        QVERIFY(QFileInfo::exists(memoria));
        SelectorDeVerdad dialogos;
        QStringList ofrecidas;
        QStringList cajas;
        bool editable = true;
        ModalDriver driver(
            {[](QWidget *w) {
                 static_cast<frmSelectDB *>(w)->cmdexaminar->click();
                 w->close();
             },
             [&](QWidget *w) {
                 auto *picker = qobject_cast<QFileDialog *>(w);
                 QVERIFY(picker);
                 picker->selectNameFilter(picker->nameFilters().constLast());
                 auto *modelo = picker->findChild<QFileSystemModel *>();
                 QVERIFY(modelo);
                 QTRY_VERIFY(modelo->index(memoria).isValid());
                 auto *vista = picker->findChild<QAbstractItemView *>(
                     picker->viewMode() == QFileDialog::Detail ? QStringLiteral("treeView")
                                                               : QStringLiteral("listView"));
                 QVERIFY(vista && vista->isVisible());
                 auto *proxy = qobject_cast<QAbstractProxyModel *>(vista->model());
                 const QModelIndex fila =
                     proxy ? proxy->mapFromSource(modelo->index(memoria)) : modelo->index(memoria);
                 QVERIFY(fila.isValid());
                 QCOMPARE(fila.data().toString(), QFileInfo(memoria).fileName());
                 vista->setCurrentIndex(fila);
                 vista->selectionModel()->select(fila, QItemSelectionModel::ClearAndSelect |
                                                           QItemSelectionModel::Rows);
                 editable = vista->model()->flags(fila) & Qt::ItemIsEditable;
                 // The menu a right click on the file brings, read and closed
                 // from its own loop.
                 QTimer menu;
                 QObject::connect(&menu, &QTimer::timeout, [&] {
                     auto *abierto = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                     if (!abierto)
                         return;
                     menu.stop();
                     for (QAction *a : abierto->actions())
                         if (!a->isSeparator() && a->isEnabled() && a->isVisible())
                             ofrecidas << a->objectName();
                     abierto->close();
                 });
                 menu.start(5);
                 Q_EMIT vista->customContextMenuRequested(vista->visualRect(fila).center());
                 QVERIFY(!menu.isActive());
                 for (QAbstractButton *b :
                      picker->findChildren<QAbstractButton *>(QStringLiteral("newFolderButton")))
                     if (b->isVisible() && b->isEnabled())
                         ofrecidas << b->objectName();
                 // A box the picker would ask is answered Yes and noted.
                 QTimer si;
                 QObject::connect(&si, &QTimer::timeout, [&] {
                     auto *caja = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                     if (!caja)
                         return;
                     cajas << caja->text();
                     caja->button(QMessageBox::Yes) ? caja->button(QMessageBox::Yes)->click()
                                                    : caja->accept();
                 });
                 si.start(5);
                 vista->setFocus();
                 QTest::keyClick(vista, Qt::Key_Delete);
                 picker->reject();
             }});
        frmSelectDB::mostrarPreparado(QStringLiteral("keyBD"));
        QVERIFY(driver.done());
        QCOMPARE(ofrecidas.join(QLatin1Char(' ')), QStringLiteral("qt_show_hidden_action"));
        QCOMPARE(cajas.join(QLatin1Char(' ')), QString());
        QVERIFY(!editable);
        QVERIFY(QFileInfo::exists(memoria));
        QVERIFY(EsBaseDatosAbierta(base));
    }

    // After the picker has listed the database's folder another program reads the database (a
    // backup tool, a second user's look) and the program then writes a large batch: the reader
    // finds the program using the shared-memory file and leaves it alone, so the program goes
    // on, every row written.
    void aReaderAfterThePickerLeavesTheProgramWriting()
    {
        const QString sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        if (sqlite.isEmpty())
            QSKIP("the sqlite3 tool is not installed");
        const QString base = f->makeDb();
        QVERIFY(AbrirBaseDatos(base));
        runtime::Settings::set("BD", "Path", base);
        SelectorDeVerdad dialogos;
        ModalDriver driver({[](QWidget *w) {
                                auto *selector = static_cast<frmSelectDB *>(w);
                                selector->cmdexaminar->click();
                                selector->close();
                            },
                            verTodoYCancelar(base)});
        frmSelectDB::mostrarPreparado(QStringLiteral("keyBD"));
        QVERIFY(driver.done());

        auto leer = [&] {
            QProcess lector;
            lector.start(sqlite, {QStringLiteral("-readonly"), base,
                                  QStringLiteral("select count(*) from envios")});
            return lector.waitForFinished(60000) && lector.exitStatus() == QProcess::NormalExit &&
                           lector.exitCode() == 0
                       ? lector.readAllStandardOutput().trimmed()
                       : QByteArray("falló: ") + lector.readAllStandardError();
        };
        QCOMPARE(leer(), QByteArray("0"));
        // Read again and again while the program writes, as a backup tool polling would.
        QProcess sondeo;
        sondeo.start(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"),
                      QStringLiteral("while :; do \"$0\" -readonly \"$1\" 'select count(*) from "
                                     "envios' >/dev/null 2>&1; sleep 0.05; done"),
                      sqlite, base});
        QVERIFY(sondeo.waitForStarted());
        const auto parar = qScopeGuard([&] {
            sondeo.kill();
            sondeo.waitForFinished();
        });
        for (int lote = 0; lote < 8; ++lote)
            cnBaseDatos().execute(QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 25000) "
                "INSERT INTO envios (Registro, Canal, Abonado, Mensaje, intento) SELECT "
                "'2026-01-01 10:00:00', 0, '0034600000001', printf('%0120d', i), 2 FROM n"));
        QCOMPARE(cnBaseDatos().scalar(QStringLiteral("select count(*) from envios")).toInt(),
                 200000);
        QCOMPARE(leer(), QByteArray("200000"));
    }

    // A switch through the chooser with the send window open on the other database: right
    // after it the account box offers the new database's accounts and the list shows its
    // outbox, and a message typed then goes under the new database's account, none of it
    // into the database left.
    void aSwitchReachesTheOpenSendWindow()
    {
        f->grabarSolo({"frmweb.Load", "frmweb.msPosicionar", "frmweb.cargarfondo",
                       "frmTipoRegistro.ShowModal", "clsTareasPendientes.PendientesEnviar",
                       "clsTareasPendientes.ReLoad", "frmSeleccion.ShowModal",
                       "frmEmergencias.Show"});
        mdiMain *main = f->showMain();
        QVERIFY(QTest::qWaitForWindowActive(main));
        main->Timer1->stop();
        const QString dejada = cnBaseDatos().path();
        cnBaseDatos().execute(QStringLiteral(
            "insert into Canales (Canal, Nombre, Saldo, Principal) values (3, 'Cuenta_A', 498, "
            "1)"));
        const QString nueva = f->makeDb(
            QStringLiteral("nueva.mdb"), QStringLiteral(CVM_SOURCE_DIR "/resources/schema.sql"),
            QStringLiteral("insert into Canales (Canal, Nombre, Saldo, Principal) values (7, "
                           "'Cuenta_B', 20, 1); insert into envios (Registro, Canal, Abonado, "
                           "Mensaje, intento) values ('2026-01-01 10:00:00', 7, "
                           "'0034600000001', 'ya en la nueva', 2);"));

        runtime::Forms::run(QStringLiteral("frmEnvio.Show"));
        frmEnvio *envio = runtime::Forms::find<frmEnvio>();
        QVERIFY(envio);
        envio->Timer1->stop();
        QVERIFY(envio->ImageCombo1->currentText().startsWith(QLatin1String("Cuenta_A")));
        QCOMPARE(envio->modelo->rowCount(), 0);

        f->dialogs->queueFile(nueva);
        {
            ModalDriver driver({[](QWidget *w) {
                auto *selector = static_cast<frmSelectDB *>(w);
                selector->cmdexaminar->click();
                selector->XPButton1->click();
                selector->cmdAdd->click();
            }});
            main->menuClick(QStringLiteral("keyBD"));
            QVERIFY(driver.done());
        }
        QVERIFY(EsBaseDatosAbierta(nueva));
        QStringList cuentas;
        for (int i = 0; i < envio->ImageCombo1->count(); ++i)
            cuentas << envio->ImageCombo1->itemText(i);
        QCOMPARE(cuentas.size(), 1);
        QVERIFY2(cuentas.first().startsWith(QLatin1String("Cuenta_B")),
                 qPrintable(cuentas.first()));
        QCOMPARE(envio->ImageCombo1->currentIndex(), 0);
        QCOMPARE(envio->modelo->rowCount(), 1);

        envio->crtAutoComplete1->setTexto(QStringLiteral("0034600000002"));
        envio->txtMensaje->setPlainText(QStringLiteral("tras el cambio"));
        envio->cmdAnadir->click();
        const QString tras = QStringLiteral(" from envios where Mensaje = 'tras el cambio'");
        QCOMPARE(cnBaseDatos().scalar(QStringLiteral("select count(*)") + tras).toInt(), 1);
        QCOMPARE(cnBaseDatos().scalar(QStringLiteral("select Canal") + tras).toInt(), 7);
        db::Connection antigua;
        QVERIFY(antigua.open(dejada, db::kModeRead));
        QCOMPARE(antigua.scalar(QStringLiteral("select count(*) from envios")).toInt(), 0);
    }

    // A switch to a database without accounts with the send window open: its first-run
    // question comes with the switch, and leaving the account box afterwards (a click into the
    // recipients) asks nothing that would take the keys typed there.
    void aSwitchToADatabaseWithoutAccountsAsksOnceAtTheSwitch()
    {
        f->grabarSolo({"frmweb.Load", "frmweb.msPosicionar", "frmweb.cargarfondo",
                       "frmTipoRegistro.ShowModal", "clsTareasPendientes.PendientesEnviar",
                       "clsTareasPendientes.ReLoad", "frmSeleccion.ShowModal",
                       "frmEmergencias.Show"});
        mdiMain *main = f->showMain();
        QVERIFY(QTest::qWaitForWindowActive(main));
        main->Timer1->stop();
        Fixture::cuentaEmpresa();
        const QString vacia = f->makeDb(QStringLiteral("vacia.mdb"));
        runtime::Forms::run(QStringLiteral("frmEnvio.Show"));
        frmEnvio *envio = runtime::Forms::find<frmEnvio>();
        QVERIFY(envio);
        envio->Timer1->stop();
        QCOMPARE(envio->ImageCombo1->count(), 1);
        f->calls.clear();

        f->dialogs->queueFile(vacia);
        {
            ModalDriver driver({[](QWidget *w) {
                auto *selector = static_cast<frmSelectDB *>(w);
                selector->cmdexaminar->click();
                selector->XPButton1->click();
                selector->cmdAdd->click();
            }});
            main->menuClick(QStringLiteral("keyBD"));
            QVERIFY(driver.done());
        }
        QVERIFY(EsBaseDatosAbierta(vacia));
        QCOMPARE(envio->ImageCombo1->count(), 0);
        QCOMPARE(f->count(QStringLiteral("frmTipoRegistro.ShowModal")), 1);

        QFocusEvent salida(QEvent::FocusOut, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(envio->ImageCombo1, &salida);
        QCOMPARE(f->count(QStringLiteral("frmTipoRegistro.ShowModal")), 1);
    }
};

CVM_TEST_MAIN(tst_cambio_base)
#include "tst_cambio_base.moc"
