/*
 * Tests frmSelectDB, the chooser for import exchange files and for the database, as
 * mostrarPreparado sets it up from a menu key. Each test runs the modal chooser through show().
 * There a ModalDriver hands the open window to a handler, which inspects it and ends it with a
 * button or by closing it. Each import key stores the file, list and contacts choice in its own
 * settings section. Only the automatic import also offers the send interval, which feeds the main
 * timer. The database key probes files with msSondearBaseDatos and then opens or refuses them.
 * Outcomes are checked through the scripted dialogs' texts and icons, the settings, and folder
 * digests that show a refused file was left untouched.
 */
#include "Fixture.h"

#include "runtime/DatabaseLock.h"
#include "sending/Estado.h"
#include "shell/Rutinas.h"
#include "shell/Secrets.h"
#include "shell/mdoDB.h"
#include "shell/ui/frmSelectDB.h"
#include "shell/ui/frmpwd.h"
#include "support/TestMain.h"
#include "tests/support/FolderDigests.h"
#include "tests/support/Restaurar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <optional>

#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

// The chooser as the menu prepares it, acted on by a handler while it is shown.
class tst_frmselectdb final : public QObject
{
    Q_OBJECT

    std::unique_ptr<Fixture> f;

    // Runs the handler while the chooser is modal. Afterwards the driver must report done and the
    // form must no longer be loaded.
    void show(const QString &key, const std::function<void(frmSelectDB *)> &act)
    {
        ModalDriver driver({[&](QWidget *w) { act(static_cast<frmSelectDB *>(w)); }});
        frmSelectDB::mostrarPreparado(key);
        QVERIFY(driver.done());
        QVERIFY(!runtime::Forms::isLoaded<frmSelectDB>());
    }

private Q_SLOTS:
    void init() { f = std::make_unique<Fixture>(); }
    void cleanup() { f.reset(); }

    // The chooser shows the send interval in use, one of its six or not, and leaves it and the
    // main timer as they are unless the user accepts another one for the automatic import.
    void intervalKeptThroughTheChooser_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("boton"); // "" closes the window
        QTest::addColumn<QString>("shown");
        // A value outside the offered six (120, 600, 15) is shown as it is. "abc" shows the 60
        // fallback. A 5 is shown padded, like its list item.
        QTest::newRow("automatic, 120 s, cancelled") << "keyImportarA"
                                                     << "120"
                                                     << "cmdClose"
                                                     << "120 Segundos";
        QTest::newRow("automatic, 120 s, accepted") << "keyImportarA"
                                                    << "120"
                                                    << "cmdAdd"
                                                    << "120 Segundos";
        QTest::newRow("automatic, 600 s, closed") << "keyImportarA"
                                                  << "600"
                                                  << ""
                                                  << "600 Segundos";
        QTest::newRow("automatic, 15 s, accepted") << "keyImportarA"
                                                   << "15"
                                                   << "cmdAdd"
                                                   << "15 Segundos";
        QTest::newRow("automatic, an offered one, accepted") << "keyImportarA"
                                                             << "20"
                                                             << "cmdAdd"
                                                             << "20 Segundos";
        QTest::newRow("automatic, not a number, accepted") << "keyImportarA"
                                                           << "abc"
                                                           << "cmdAdd"
                                                           << "60 Segundos";
        QTest::newRow("manual, 120 s, accepted") << "keyImportar"
                                                 << "120"
                                                 << "cmdAdd"
                                                 << "120 Segundos";
        QTest::newRow("contacts, 600 s, accepted") << "keyImportarUser"
                                                   << "600"
                                                   << "cmdAdd"
                                                   << "600 Segundos";
        QTest::newRow("manual, 5 s, switched off") << "keyImportar"
                                                   << "5"
                                                   << "XPButton2"
                                                   << " 5 Segundos";
        QTest::newRow("database, 120 s, closed") << "keyBD"
                                                 << "120"
                                                 << ""
                                                 << "120 Segundos";
    }
    void intervalKeptThroughTheChooser()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, boton);
        QFETCH(QString, shown);
        mdiMain *main = runtime::Forms::get<mdiMain>();
        runtime::Settings::set("Tr", "Interval", stored);
        // The period the timer would have: a stored value that is zero or not a number means 60 s,
        // so "abc" gives 60000.
        const int periodo = (stored.toInt() > 0 ? stored.toInt() : 60) * 1000;
        main->Timer1->setInterval(periodo);
        runtime::Settings::set("ImportA", "Path", f->path("auto.txt"));
        show(key, [&](frmSelectDB *w) {
            QCOMPARE(w->cmbIntervalo->currentText(), shown);
            // Only the automatic import shows the interval combo.
            QCOMPARE(w->cmbIntervalo->isVisible(), key == QLatin1String("keyImportarA"));
            if (boton.isEmpty())
                w->close();
            else
                w->findChild<QPushButton *>(boton)->click();
        });
        // Accepting the interval as shown leaves the setting and the timer untouched, even when
        // the shown 60 stands in for a stored "abc".
        QCOMPARE(runtime::Settings::get("Tr", "Interval"), stored);
        QCOMPARE(main->Timer1->interval(), periodo);
        QVERIFY(main->Timer1->isActive());
    }

    // A value outside the six is offered in its place among them, and another choice replaces it.
    void intervalChangedIsWritten()
    {
        mdiMain *main = runtime::Forms::get<mdiMain>();
        runtime::Settings::set("Tr", "Interval", "120");
        runtime::Settings::set("ImportA", "Path", f->path("auto.txt"));
        show("keyImportarA", [&](frmSelectDB *w) {
            QStringList items;
            for (int i = 0; i < w->cmbIntervalo->count(); ++i)
                items << w->cmbIntervalo->itemText(i);
            // The six fixed items, with the 120 in use added at the end.
            QCOMPARE(items, (QStringList{" 5 Segundos", "10 Segundos", "20 Segundos", "30 Segundos",
                                         "45 Segundos", "60 Segundos", "120 Segundos"}));
            // Index 3 is 30 Segundos, so the setting becomes "30" and the timer 30000 ms.
            w->cmbIntervalo->setCurrentIndex(3);
            w->cmdAdd->click();
        });
        QCOMPARE(runtime::Settings::get("Tr", "Interval"), QStringLiteral("30"));
        QCOMPARE(main->Timer1->interval(), 30000);
        QVERIFY(main->Timer1->isActive());
    }

    void contactImportWithoutStoredPath()
    {
        // With no stored path, the proposal is intercambio.txt in the fixture's folder, shown both
        // as the current and as the chosen file.
        const QString propuesta = f->path("intercambio.txt");
        show("keyImportarUser", [&](frmSelectDB *w) {
            QCOMPARE(w->windowTitle(),
                     QStringLiteral("    Seleccionar fichero de Importación de Contactos"));
            QCOMPARE(w->lblactual->text(), propuesta);
            QCOMPARE(w->lblFichero->text(), propuesta);
            QVERIFY(!w->XPButton1->isVisible());
            QVERIFY(!w->chkContactos->isVisible());
            QVERIFY(w->XPButton2->isVisible());
            QVERIFY(!w->lblIntervalo->isVisible());
            QCOMPARE(w->Cmblista->count(), 2); // no database open: the two fixed items
            w->cmdAdd->click();
        });
        // Accepting stores the proposal, no list (-1) and contacts off. No interval is written for
        // this key.
        QCOMPARE(runtime::Settings::get("ImportUser", "Path"), propuesta);
        QCOMPARE(runtime::Settings::get("ImportUser", "Lista"), QStringLiteral("-1"));
        QCOMPARE(runtime::Settings::get("ImportUser", "AddContactos"), QStringLiteral("0"));
        QVERIFY(!runtime::Settings::contains("Tr", "Interval"));
    }

    // The automatic import deletes the exchange file once read: its proposed place is one the
    // user may write, their own data folder when the program's folder takes no writes (as an
    // installed program's).
    void automaticImportDefaultIsWhereTheUserWrites_data()
    {
        QTest::addColumn<bool>("soloLectura");
        QTest::newRow("writable program folder") << false;
        QTest::newRow("read-only program folder") << true;
    }
    void automaticImportDefaultIsWhereTheUserWrites()
    {
        QFETCH(bool, soloLectura);
        QTemporaryDir datos;
        // XDG_DATA_HOME points at a temporary folder, so the per-user data location is known and
        // is removed afterwards.
        cvm::test::VariableEntorno xdg("XDG_DATA_HOME", datos.path().toUtf8());
        const QString programa = f->path("programa");
        QVERIFY(QDir().mkpath(programa));
        runtime::setProgramFolder(programa);
        // Write permission is given back on every exit, so the folder can be removed.
        const auto devolver = qScopeGuard([&] {
            QFile::setPermissions(programa, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        // Read and execute only, for the owner and for others: nobody can write into the program
        // folder.
        if (soloLectura)
            QVERIFY(QFile::setPermissions(programa, QFile::ReadOwner | QFile::ExeOwner |
                                                        QFile::ReadOther | QFile::ExeOther));
        const QString carpeta =
            soloLectura ? QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                        : programa;
        // Checks that the expected folder comes from the XDG_DATA_HOME set above.
        QVERIFY(carpeta.startsWith(soloLectura ? datos.path() : programa));
        show("keyImportarA", [&](frmSelectDB *w) {
            QCOMPARE(w->lblFichero->text(), carpeta + QStringLiteral("/intercambio.txt"));
            w->cmdAdd->click();
        });
        QCOMPARE(runtime::Settings::get("ImportA", "Path"),
                 carpeta + QStringLiteral("/intercambio.txt"));
        // The proposed folder exists once the choice has been accepted.
        QVERIFY(QFileInfo(carpeta).isDir());
    }

    void listChoice_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // "Nueva Lista" stores the typed name. An existing list stores its number, read from the
        // prefix ("003 - Ventas" gives 3). "No Añadir a Lista" stores -1.
        QTest::newRow("new list") << "Nueva Lista"
                                  << "Clientes"
                                  << "Clientes";
        // Lists may share a name: the one chosen is the one stored.
        QTest::newRow("existing list") << "003 - Ventas"
                                       << ""
                                       << "3";
        QTest::newRow("another list of that name") << "000 - Ventas"
                                                   << ""
                                                   << "0";
        QTest::newRow("name with apostrophe") << "007 - O'Brien"
                                              << ""
                                              << "7";
        QTest::newRow("no list") << "No Añadir a Lista"
                                 << ""
                                 << "-1";
    }
    void listChoice()
    {
        QFETCH(QString, item);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        // Four groups: two share the name Ventas (0 and 3), one name has an apostrophe (doubled in
        // the SQL), and 1000 is wider than three digits.
        AbrirBaseDatos(f->makeDb("m.mdb", QStringLiteral(CVM_SOURCE_DIR "/resources/schema.sql"),
                                 "INSERT INTO Grupos VALUES (0, 'Ventas'), (3, 'Ventas'), "
                                 "(7, 'O''Brien'), (1000, 'Zeta');"));
        runtime::Settings::set("Import", "Path", f->path("mensajes.txt"));
        show("keyImportar", [&](frmSelectDB *w) {
            // The two fixed items plus the four groups. Group 1000 is last and shows its number in
            // full.
            QCOMPARE(w->Cmblista->count(), 6);
            QCOMPARE(w->Cmblista->itemText(5), QStringLiteral("1000 - Zeta"));
            w->Cmblista->setCurrentIndex(w->Cmblista->findText(item));
            // setCurrentIndex does not emit activated, so the signal is emitted by hand, as a
            // user's pick would emit it.
            Q_EMIT w->Cmblista->activated(w->Cmblista->currentIndex());
            // The name field and its label show only for Nueva Lista.
            QCOMPARE(w->lista->isVisible(), item == QLatin1String("Nueva Lista"));
            QCOMPARE(w->Label1->isVisible(), item == QLatin1String("Nueva Lista"));
            w->lista->setText(typed);
            w->chkContactos->setChecked(true);
            w->cmdAdd->click();
        });
        QCOMPARE(runtime::Settings::get("Import", "Lista"), stored);
        QCOMPARE(runtime::Settings::get("Import", "AddContactos"), QStringLiteral("1"));
    }

    // The chooser opens on the import's stored list and contacts choice, so that accepting it
    // unchanged keeps them.
    void storedChoiceShown_data()
    {
        QTest::addColumn<QString>("stored"); // "" stands for no key
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("typed");
        // A stored number no group has is shown as a new list whose typed name is that number.
        // Nothing stored shows no list.
        QTest::newRow("a list") << "3"
                                << "003 - Ventas"
                                << "";
        QTest::newRow("its namesake") << "0"
                                      << "000 - Ventas"
                                      << "";
        QTest::newRow("no list") << "-1"
                                 << "No Añadir a Lista"
                                 << "";
        QTest::newRow("nothing stored") << ""
                                        << "No Añadir a Lista"
                                        << "";
        QTest::newRow("a new list's name") << "Clientes"
                                           << "Nueva Lista"
                                           << "Clientes";
        QTest::newRow("a number no list has") << "9"
                                              << "Nueva Lista"
                                              << "9";
    }
    void storedChoiceShown()
    {
        QFETCH(QString, stored);
        QFETCH(QString, item);
        QFETCH(QString, typed);
        AbrirBaseDatos(f->makeDb("m.mdb", QStringLiteral(CVM_SOURCE_DIR "/resources/schema.sql"),
                                 "INSERT INTO Grupos VALUES (0, 'Ventas'), (3, 'Ventas');"));
        runtime::Settings::set("ImportA", "Path", f->path("auto.txt"));
        runtime::Settings::set("ImportA", "AddContactos", "1");
        if (!stored.isEmpty())
            runtime::Settings::set("ImportA", "Lista", stored);
        show("keyImportarA", [&](frmSelectDB *w) {
            QCOMPARE(w->Cmblista->currentText(), item);
            QCOMPARE(w->lista->isVisible(), item == QLatin1String("Nueva Lista"));
            QCOMPARE(w->lista->text(), typed);
            QVERIFY(w->chkContactos->isChecked());
            w->cmdAdd->click();
        });
        // Accepting unchanged writes back what was stored, or -1 when nothing was.
        QCOMPARE(runtime::Settings::get("ImportA", "Lista"), stored.isEmpty() ? "-1" : stored);
        QCOMPARE(runtime::Settings::get("ImportA", "AddContactos"), QStringLiteral("1"));
    }

    void automaticImportIntervalAndCancel()
    {
        mdiMain *main = runtime::Forms::get<mdiMain>();
        runtime::Settings::set("ImportA", "Path", f->path("auto.txt"));
        show("keyImportarA", [&](frmSelectDB *w) {
            QVERIFY(w->cmbIntervalo->isVisible());
            QVERIFY(w->lblIntervalo->isVisible());
            // Index 1 is 10 Segundos: the setting becomes "10" and the timer 10000 ms.
            w->cmbIntervalo->setCurrentIndex(1);
            w->cmdAdd->click();
        });
        QCOMPARE(runtime::Settings::get("Tr", "Interval"), QStringLiteral("10"));
        QCOMPARE(main->Timer1->interval(), 10000);
        QVERIFY(main->Timer1->isActive());

        // Cancelling switches the automatic import off.
        show("keyImportarA", [&](frmSelectDB *w) { w->cmdClose->click(); });
        // The default "x" tells an emptied value apart from a missing key: cancelling leaves the
        // path stored but empty.
        QCOMPARE(runtime::Settings::get("ImportA", "Path", "x"), QString());

        // The next opening shows the empty path; accepting it writes nothing.
        runtime::Settings::set("ImportA", "Lista", "5");
        show("keyImportarA", [&](frmSelectDB *w) {
            QCOMPARE(w->lblactual->text(), QString());
            QCOMPARE(w->lblFichero->text(), QString());
            w->cmdAdd->click();
        });
        QCOMPARE(runtime::Settings::get("ImportA", "Lista"), QStringLiteral("5"));
    }

    // A cycle that starts while the chooser is open works on the exchange file it read: the
    // automatic import's choice, whichever button ends it, is refused and leaves it as it was.
    void automaticImportKeptWhenACycleStartsMeanwhile_data()
    {
        QTest::addColumn<QString>("boton");
        QTest::newRow("accept") << "cmdAdd";
        QTest::newRow("cancel") << "cmdClose";
        QTest::newRow("switch off") << "XPButton2";
    }

    void automaticImportKeptWhenACycleStartsMeanwhile()
    {
        QFETCH(QString, boton);
        runtime::Settings::set("ImportA", "Path", f->path("auto.txt"));
        // The guard clears the sending flag even when a check fails, so no later test sees a send
        // running.
        const auto fin = qScopeGuard([] { estadoEnvio().bEnviando = false; });
        show("keyImportarA", [&](frmSelectDB *w) {
            // Another file is chosen, and only then is the send flag raised, while the chooser is
            // still open.
            w->lblFichero->setText(f->path("otro.txt"));
            estadoEnvio().bEnviando = true;
            w->findChild<QPushButton *>(boton)->click();
        });
        // One message only, the busy notice, and the stored path is still the original.
        QCOMPARE(f->dialogs->messages.size(), 1);
        QVERIFY(f->dialogs->texts().first().startsWith(
            "Corvane Dadovezo SMS está ahora mismo realizando un envío."));
        QCOMPARE(runtime::Settings::get("ImportA", "Path"), f->path("auto.txt"));
    }

    void switchingAnImportOffKeepsTheTimer()
    {
        mdiMain *main = runtime::Forms::get<mdiMain>();
        runtime::Settings::set("Import", "Path", f->path("m.txt"));
        show("keyImportar", [&](frmSelectDB *w) { w->XPButton2->click(); });
        // Switching the manual import off empties its path but leaves the main timer running.
        QCOMPARE(runtime::Settings::get("Import", "Path", "x"), QString());
        QVERIFY(main->Timer1->isActive());
    }

    void databaseModeAcceptOnlyAfterTest()
    {
        // An older-schema database that the file dialog will return.
        const QString vieja = f->makeOldDb("vieja.mdb");
        f->dialogs->queueFile(vieja);
        show("keyBD", [&](frmSelectDB *w) {
            QCOMPARE(w->windowTitle(), QStringLiteral("Seleccionar Base de Datos"));
            // Accept starts disabled and stays so until a file passes XPButton1's test.
            QVERIFY(!w->cmdAdd->isEnabled());
            QVERIFY(w->XPButton1->isVisible());
            for (const char *hidden :
                 {"XPButton2", "chkContactos", "Cmblista", "lbllista", "lista", "Label1"})
                QVERIFY2(!w->findChild<QWidget *>(hidden)->isVisible(), hidden);
            w->cmdexaminar->click();
            QCOMPARE(w->lblFichero->text(), vieja);
            // The test passes the old file and enables accept.
            w->XPButton1->click();
            QVERIFY(w->cmdAdd->isEnabled());
            w->cmdAdd->click();
        });
        const auto &pick = f->dialogs->files.first();
        QCOMPARE(pick.title, QStringLiteral("Seleccione su Base de Datos"));
        QCOMPARE(pick.filter, QStringLiteral("Bases de Datos (*.mdb)|*.mdb|Todos (*.*)|*.*"));
        // The file dialog opens on mensajes.mdb in the fixture folder.
        QCOMPARE(pick.initialFolder, f->path("mensajes.mdb"));
        QCOMPARE(pick.fileName, QStringLiteral("mensajes.mdb"));
        QVERIFY(pick.mustExist);
        // After the test and accept, the old file passes EsBaseDatosValida, is the open database,
        // and is stored under BD/Path.
        QVERIFY(EsBaseDatosValida(vieja));
        QCOMPARE(cnBaseDatos().path(), vieja);
        QCOMPARE(runtime::Settings::get("BD", "Path"), vieja);
    }

    void databaseModeRefusals()
    {
        const QString buena = f->makeDb("buena.mdb");
        const QString vieja = f->makeOldDb("vieja.mdb");
        // Cancel accepts too, and a file that fails the probe is refused.
        runtime::Settings::set("BD", "Path", vieja);
        show("keyBD", [&](frmSelectDB *w) { w->cmdClose->click(); });
        // Closing the chooser does not bring an old file up to date: it is refused, and no
        // database is left open.
        QCOMPARE(f->dialogs->texts(), QStringList{"Base de datos no valida"});
        QCOMPARE(f->dialogs->messages.first().icon, runtime::Icon::Exclamation);
        QVERIFY(!cnBaseDatos().isOpen());

        runtime::Settings::set("BD", "Path", buena);
        show("keyBD", [&](frmSelectDB *w) { w->cmdClose->click(); });
        // A good file opens without a message, so there is still only one.
        QCOMPARE(f->dialogs->messages.size(), 1);
        QCOMPARE(cnBaseDatos().path(), buena);

        // A read-only database is told as such, and the open one stays.
        const QString fija = f->makeDb("fija.mdb");
        // Read permission only, so this user cannot write the file.
        QVERIFY(QFile::setPermissions(fija, QFile::ReadOwner | QFile::ReadGroup));
        runtime::Settings::set("BD", "Path", fija);
        show("keyBD", [&](frmSelectDB *w) { w->cmdClose->click(); });
        // The box shows the text that TextoSoloLectura builds from the probe's result for that
        // file.
        QCOMPARE(f->dialogs->texts().last(), TextoSoloLectura(msSondearBaseDatos(fija)));
        QVERIFY(f->dialogs->texts().last().startsWith(
            "La base de datos es de solo lectura: " + fija +
            "\r\n\r\nEste usuario no puede escribir en el fichero " + fija + "."));
        QCOMPARE(f->dialogs->messages.last().icon, runtime::Icon::Exclamation);
        QCOMPARE(cnBaseDatos().path(), buena);

        // One another program has open is told as such, once, and the open one stays.
        const QString ajena = f->makeDb("ajena.mdb");
        // The lock is held as another program would hold it.
        runtime::DatabaseLock otro(ajena);
        QVERIFY(otro.isHeld());
        runtime::Settings::set("BD", "Path", ajena);
        show("keyBD", [&](frmSelectDB *w) { w->cmdClose->click(); });
        // Three messages in all: the locked file added exactly one.
        QCOMPARE(f->dialogs->messages.size(), 3);
        QVERIFY(f->dialogs->texts().last().startsWith("La base de datos " + ajena +
                                                      " está abierta en otro programa."));
        QCOMPARE(cnBaseDatos().path(), buena);

        // "Probar conexión" says so too, for a current file and for an older one, and the
        // older one is not brought up to date under the other program.
        const QString otraVieja = f->makeOldDb("otra-vieja.mdb");
        runtime::DatabaseLock otroViejo(otraVieja);
        QVERIFY(otroViejo.isHeld());
        // Both a current file and an old one, each locked: the test button gives the full
        // explanation for each.
        for (const QString &ruta : {ajena, otraVieja}) {
            runtime::Settings::set("BD", "Path", ruta);
            show("keyBD", [&](frmSelectDB *w) {
                w->XPButton1->click();
                w->close();
            });
            QCOMPARE(f->dialogs->texts().last(),
                     "La base de datos " + ruta +
                         " está abierta en otro programa.\r\n\r\nSolo un programa puede "
                         "trabajar con ella a la vez: ciérrela en el otro programa o seleccione "
                         "otra base de datos.");
            QCOMPARE(f->dialogs->messages.last().icon, runtime::Icon::Exclamation);
        }
        // The locked old file is still Antigua: testing it did not upgrade it.
        QCOMPARE(msSondearBaseDatos(otraVieja).estado, EstadoBaseDatos::Antigua);
        QCOMPARE(cnBaseDatos().path(), buena);
    }

    // "Probar" says "pulse Aceptar Selección" only with that button there to press, on the open
    // database too; a refusal (one this user may only read) leaves it disabled, and so does
    // another file picked afterwards until it is tried.
    void probarEnablesTheButtonItNames()
    {
        const QString abierta = f->makeDb("abierta.mdb");
        QVERIFY(AbrirBaseDatos(abierta));
        const QString fija = f->makeDb("fija.mdb");
        QVERIFY(QFile::setPermissions(fija, QFile::ReadOwner | QFile::ReadGroup));
        runtime::Settings::set("BD", "Path", abierta);
        frmSelectDB *selector = nullptr;
        QList<bool> habilitado; // the button as each box is shown
        // Scripted dialogs that record the accept button's state when each message box is shown,
        // before the box returns.
        struct Vigilados final : runtime::ScriptedDialogs
        {
            std::function<void()> alMostrar;
            runtime::Answer messageBox(const runtime::MessageBoxRequest &r, QWidget *o) override
            {
                alMostrar();
                return ScriptedDialogs::messageBox(r, o);
            }
        } dialogos;
        // Before the handler sets selector, the entry is false.
        dialogos.alMostrar = [&] { habilitado << (selector && selector->cmdAdd->isEnabled()); };
        dialogos.queueFile(fija);
        show("keyBD", [&](frmSelectDB *w) {
            selector = w;
            // Testing the open database enables accept and shows the "pulse Aceptar Selección"
            // box.
            w->XPButton1->click();
            QVERIFY(w->cmdAdd->isEnabled());
            w->cmdexaminar->click();
            QCOMPARE(w->lblFichero->text(), fija);
            // Picking another file disables accept again until that file is tested. The read-only
            // file then fails the test, and accept stays disabled.
            QVERIFY(!w->cmdAdd->isEnabled());
            w->XPButton1->click();
            QVERIFY(!w->cmdAdd->isEnabled());
            w->reject();
        });
        QCOMPARE(dialogos.texts().size(), 2);
        QCOMPARE(dialogos.texts().first(),
                 QStringLiteral("Base de datos aceptada, pulse Aceptar Selección"));
        // Two boxes: accept was enabled at the first and disabled at the refusal.
        QCOMPARE(habilitado, (QList<bool>{true, false}));
        // Rejecting the chooser leaves the open database as it was.
        QVERIFY(EsBaseDatosAbierta(abierta));
    }

    // A database no program holds whose log a killed program left shut to this user: "Probar"
    // says which file, whose, and the mend, as start-up does, and not that another program has
    // it open. Its owner opens it once, and then it is accepted.
    void probarSaysWhoseLeftLogShutsTheDatabase()
    {
        // setresuid and setresgid need root, so without it the test is skipped.
        if (::geteuid() != 0)
            QSKIP("only root can act as another user");
        const QString base = f->makeDb("compartida.mdb");
        // Empty -wal and -shm files owned by root with mode 0600, which another user can neither
        // read nor write.
        for (const char *sufijo : {"-wal", "-shm"}) {
            QFile lado(base + QLatin1String(sufijo));
            QVERIFY(lado.open(QIODevice::WriteOnly));
            lado.close();
            QVERIFY(::chmod(QFile::encodeName(lado.fileName()).constData(), 0600) == 0);
        }
        // The folder and the database are writable by everyone, so only the side files shut the
        // other user out.
        QVERIFY(::chmod(QFile::encodeName(f->dir.path()).constData(), 0777) == 0);
        QVERIFY(::chmod(QFile::encodeName(base).constData(), 0666) == 0);
        runtime::Settings::set("BD", "Path", base);
        // As daemon, another user of the machine, for the probe alone.
        QString deInicio;
        auto probarComoOtro = [&](frmSelectDB *w) {
            // Real and effective, the saved one kept to come back.
            QVERIFY(::setresgid(1, 1, 0) == 0 && ::setresuid(1, 1, 0) == 0);
            // Restoring goes the other way round, the user first, since only root may set the
            // group back to 0.
            const auto vuelta = qScopeGuard(
                [] { QVERIFY(::setresuid(0, 0, 0) == 0 && ::setresgid(0, 0, 0) == 0); });
            w->XPButton1->click();
            // The probe's reason is taken as the same other user, to compare with the box the test
            // button showed.
            deInicio = msSondearBaseDatos(base).motivo;
        };
        show("keyBD", [&](frmSelectDB *w) {
            probarComoOtro(w);
            w->close();
        });
        const QString caja = f->dialogs->texts().last();
        QCOMPARE(caja, deInicio);
        QVERIFY2(
            caja.startsWith("La base de datos " + base + " no se puede abrir: el fichero " + base +
                            "-wal") &&
                caja.contains("es del usuario 'root'") &&
                caja.contains("'root' debe abrir el programa una vez con esta base de datos") &&
                !caja.contains("abierta en otro programa"),
            qPrintable(caja));
        QCOMPARE(f->dialogs->messages.last().icon, runtime::Icon::Exclamation);

        // Root opens the database once and closes it. After that, the other user's test gets the
        // acceptance box.
        QVERIFY(AbrirBaseDatos(base));
        cnBaseDatos().close();
        show("keyBD", [&](frmSelectDB *w) {
            probarComoOtro(w);
            w->close();
        });
        QCOMPARE(f->dialogs->texts().last(), "Base de datos aceptada, pulse Aceptar Selección");
    }

    // Every kind of file through the probe, the chooser's test button and the upgrade: what
    // each says, and a file that is refused left exactly as it was.
    void filesThroughProbeTestAndUpgrade_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("estado");
        QTest::addColumn<QString>("motivo"); // %1 the file, %2 its folder
        QTest::addColumn<QString>("boton");
        QTest::addColumn<bool>("actualizada");
        using enum EstadoBaseDatos;
        // Unusable files get this prefix in the test button's box. Read-only ones do not.
        const QString noValida = QStringLiteral("Base de datos no valida\r\n");
        // What this user lacks and the mend that keeps one database; never a copy of one whose
        // outbox holds messages.
        const QString mismo = QStringLiteral(
            " Para trabajar con esta misma base de datos, como los demás usuarios que la "
            "comparten, ");
        const QString sinCopia = QStringLiteral(
            "\r\n\r\nNo trabaje con una copia del fichero: sería otra base de datos, y los 2000 "
            "mensajes de su Bandeja de Salida se enviarían una segunda vez, desde la copia y desde "
            "esta.");
        const QString sinArchivo =
            QStringLiteral("\r\n\r\nEste usuario no puede escribir en el fichero %1.") + mismo +
            QStringLiteral("su dueño debe darle permiso de escritura: a todos los usuarios del "
                           "equipo (chmod 666 %1) o a un grupo al que pertenezca este usuario (por "
                           "ejemplo, chgrp oficina %1 y chmod 660 %1).") +
            sinCopia;
        const QString sinCarpeta =
            QStringLiteral("\r\n\r\nEste usuario no puede escribir en la carpeta %2, donde el "
                           "programa guarda junto a la base de datos lo que necesita para trabajar "
                           "con ella.") +
            mismo +
            QStringLiteral("el dueño de la carpeta debe darle permiso de escritura: a todos los "
                           "usuarios del equipo (chmod 777 %2) o a un grupo al que pertenezca este "
                           "usuario (por ejemplo, chgrp oficina %2 y chmod 770 %2).") +
            sinCopia;
        const QString noEs = QStringLiteral("El fichero no es una base de datos: %1");
        const QString danada =
            QStringLiteral("El fichero de base de datos está incompleto o dañado: %1");
        const QString ajena =
            QStringLiteral("El fichero no es una base de datos de Corvane Dadovezo: %1");
        const QString bloqueada = QStringLiteral("El fichero está bloqueado por otro programa: %1");
        const QString soloLectura = QStringLiteral("La base de datos es de solo lectura: %1");
        const QString carpeta =
            QStringLiteral("La carpeta de la base de datos es de solo lectura: %2");
        // The %1 and %2 in the texts are filled in later with this row's file and folder. Only the
        // old and extra rows end valid after msActualizarBaseDatos.
        QTest::newRow("not SQLite")
            << "text" << int(Inservible) << noEs << noValida + noEs << false;
        QTest::newRow("empty") << "empty" << int(Inservible) << noEs << noValida + noEs << false;
        QTest::newRow("truncated")
            << "truncated" << int(Inservible) << danada << noValida + danada << false;
        QTest::newRow("foreign SQLite")
            << "foreign" << int(Inservible) << ajena << noValida + ajena << false;
        QTest::newRow("damaged accounts page")
            << "damaged" << int(Inservible) << danada << noValida + danada << false;
        QTest::newRow("old, damaged outbox page")
            << "old damaged" << int(Inservible) << danada << noValida + danada << false;
        QTest::newRow("read-only file")
            << "readonly" << int(SoloLectura) << soloLectura << soloLectura + sinArchivo << false;
        QTest::newRow("read-only folder")
            << "readonly folder" << int(SoloLectura) << carpeta << carpeta + sinCarpeta << false;
        QTest::newRow("locked by another writer")
            << "locked" << int(Inservible) << bloqueada << noValida + bloqueada << false;
        QTest::newRow("old schema")
            << "old" << int(Antigua) << QString()
            << "Base de datos actualizada y aceptada, pulse Aceptar Selección" << true;
        // An extra unknown table does not stop a current schema from being valid.
        QTest::newRow("extra unknown table")
            << "extra" << int(Valida) << QString()
            << "Base de datos aceptada, pulse Aceptar Selección" << true;
    }
    void filesThroughProbeTestAndUpgrade()
    {
        QFETCH(QString, kind);
        QFETCH(int, estado);
        QFETCH(QString, motivo);
        QFETCH(QString, boton);
        QFETCH(bool, actualizada);
        QVERIFY(QDir(f->dir.path()).mkdir(QStringLiteral("caso")));
        const QString carpeta = f->path(QStringLiteral("caso"));
        const QString file = f->path(QStringLiteral("caso/m.mdb"));
        const QString schema = QStringLiteral(CVM_SOURCE_DIR "/resources/schema.sql");
        // 2000 outbox rows with 120-digit messages. The count matches the 2000 messages that the
        // copy warning names, and the rows fill enough pages to put outbox data at the middle of
        // an old file.
        const QString filas = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
            "INSERT INTO envios (Registro, Canal, Abonado, Mensaje, intento) SELECT "
            "'2026-01-01 10:00:00', 0, '0034600000001', printf('%0120d', i), 2 FROM n;");
        // Writes garbage over one page of the file.
        auto danar = [&](int page) {
            QFile d(file);
            QVERIFY(d.open(QIODevice::ReadWrite));
            // Pages are numbered from 1 and are 4096 bytes, so page n starts at byte (n - 1) *
            // 4096.
            QVERIFY(d.seek(qint64(page - 1) * 4096));
            d.write(QByteArray(4096, '\xA5'));
        };
        // A second raw SQLite connection, closed with sqlite3_close when it is reset.
        std::unique_ptr<sqlite3, decltype(&sqlite3_close)> otro(nullptr, sqlite3_close);
        auto abrirOtro = [&] {
            sqlite3 *h = nullptr;
            sqlite3_open(QFile::encodeName(file).constData(), &h);
            otro.reset(h);
        };
        if (kind == QLatin1String("text") || kind == QLatin1String("empty")) {
            QFile t(file);
            QVERIFY(t.open(QIODevice::WriteOnly));
            // "empty" leaves the file at zero bytes; "text" writes one text line.
            if (kind == QLatin1String("text"))
                t.write("0034600000001;Hola\r\n");
        } else if (kind == QLatin1String("foreign")) {
            abrirOtro();
            // A valid SQLite file holding only a foreign table.
            QCOMPARE(sqlite3_exec(otro.get(),
                                  "CREATE TABLE notas (t TEXT); INSERT INTO notas "
                                  "VALUES ('de otro programa')",
                                  nullptr, nullptr, nullptr),
                     SQLITE_OK);
            otro.reset();
        } else if (kind.startsWith(QLatin1String("old"))) {
            f->makeDb(QStringLiteral("caso/m.mdb"),
                      QStringLiteral(CVM_SOURCE_DIR "/tests/fixtures/old-schema.sql"), filas);
            if (kind == QLatin1String("old damaged"))
                danar(int(QFileInfo(file).size() / 4096 / 2));
        } else {
            f->makeDb(QStringLiteral("caso/m.mdb"), schema,
                      kind == QLatin1String("extra") ? QStringLiteral("CREATE TABLE Notas (x);")
                                                     : filas);
        }
        if (kind == QLatin1String("truncated")) {
            // Cuts the last page off the file.
            QVERIFY(QFile(file).resize(QFileInfo(file).size() - 4096));
        } else if (kind == QLatin1String("damaged")) {
            int root = 0;
            {
                db::Connection c;
                QVERIFY(c.open(file, db::kModeRead));
                // Reads the root page of the Canales table. The read connection closes at the end
                // of the block, before the page is overwritten.
                root = c.scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = "
                                               "'Canales'"))
                           .toInt();
            }
            danar(root);
        } else if (kind == QLatin1String("readonly")) {
            QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup));
        } else if (kind == QLatin1String("readonly folder")) {
            // Only the folder loses write permission; the file itself stays writable.
            QVERIFY(QFile::setPermissions(carpeta, QFile::ReadOwner | QFile::ExeOwner));
        } else if (kind == QLatin1String("locked")) {
            abrirOtro();
            // In exclusive locking mode the write lock is kept after the DELETE, so the file stays
            // locked while otro is open.
            QCOMPARE(sqlite3_exec(otro.get(),
                                  "PRAGMA locking_mode=EXCLUSIVE; DELETE FROM envios WHERE Id = 1",
                                  nullptr, nullptr, nullptr),
                     SQLITE_OK);
        }
        // Gives write permission back on exit, whichever permissions the row removed.
        const auto permisos = qScopeGuard([&] {
            QFile::setPermissions(carpeta, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        });
        // Digests taken before anything probes the folder. A file that is refused must leave them
        // equal.
        const auto antes = folderDigests(carpeta);
        // Puts this row's file and folder into the expected texts.
        for (QString *texto : {&motivo, &boton})
            texto->replace(QLatin1String("%1"), file).replace(QLatin1String("%2"), carpeta);

        const SondeoBaseDatos sondeo = msSondearBaseDatos(file);
        QCOMPARE(int(sondeo.estado), estado);
        QCOMPARE(sondeo.motivo, motivo);
        // Only Valida passes EsBaseDatosValida. An old schema fails it until upgraded.
        QCOMPARE(EsBaseDatosValida(file), estado == int(EstadoBaseDatos::Valida));

        runtime::Settings::set("BD", "Path", file);
        // A refused file leaves the button disabled, rather than have it repeat the refusal.
        show("keyBD", [&](frmSelectDB *w) {
            w->XPButton1->click();
            // Accept is enabled only when the box says the file was accepted. The prefix "Base de
            // datos a" matches both accepting texts.
            QCOMPARE(w->cmdAdd->isEnabled(), boton.startsWith(QLatin1String("Base de datos a")));
            w->reject();
        });
        QCOMPARE(f->dialogs->texts(), QStringList{boton});
        QCOMPARE(f->dialogs->messages.first().icon,
                 boton.startsWith(QLatin1String("Base de datos a")) ? runtime::Icon::Information
                                                                    : runtime::Icon::Exclamation);

        QString porQue;
        // The upgrade returns whether the file ends valid, and fills porQue with the same reason
        // the probe gave.
        QCOMPARE(msActualizarBaseDatos(file, &porQue), actualizada);
        QCOMPARE(porQue, motivo);
        QCOMPARE(EsBaseDatosValida(file), actualizada);
        // Every kind except old must leave the folder byte for byte as it was, including the
        // already valid extra.
        if (kind != QLatin1String("old"))
            QCOMPARE(folderDigests(carpeta), antes);
        // Closes the second connection now, before the permission guard runs at scope exit.
        otro.reset();
    }

    // Choosing another database waits for every routine, not only a send: refused before the
    // access password is asked, and asked again once it is answered, since a routine may start
    // while the question is open. The chooser does not open either way.
    void databaseChoiceWaitsForAnyRoutine()
    {
        const QString base = f->makeDb();
        AbrirBaseDatos(base);
        mdiMain *main = runtime::Forms::get<mdiMain>();
        // With a password set, keyBD asks for it through frmpwd.
        sClaveAcceso = AccessPassword::hash(QStringLiteral("x"));
        const auto sinClave =
            qScopeGuard([] { sClaveAcceso = QString::fromLatin1(kSinClaveAcceso); });
        const QString consulta =
            QStringLiteral("Corvane Dadovezo SMS está ahora mismo consultando el saldo de una "
                           "Cuenta.\r\n\r\nEspere a que termine la consulta e inténtelo de nuevo.");
        // Whatever modal window opens is answered: the password typed right, anything else left.
        auto dejar = [](QWidget *w) { static_cast<QDialog *>(w)->reject(); };
        // Emplaced from inside the password dialog, so the routine is in progress only after the
        // first check has passed.
        std::optional<RutinaEnCurso> rutina;
        {
            // The first handler answers frmpwd correctly. Any further window gets dejar, which
            // rejects it.
            ModalDriver driver({[&](QWidget *w) {
                                    auto *clave = qobject_cast<frmpwd *>(w);
                                    QVERIFY(clave);
                                    rutina.emplace(Rutina::Saldo);
                                    clave->Text1->setText(QStringLiteral("x"));
                                    clave->cmdAnadir->click();
                                },
                                dejar});
            main->menuClick(QStringLiteral("keyBD"));
            // Only the password dialog opened: the check made after it refused before the chooser
            // could open.
            QCOMPARE(driver.seen.size(), 1);
        }
        QCOMPARE(f->dialogs->texts(), QStringList{consulta});
        {
            // With the routine still held, the first check refuses before any modal window opens.
            ModalDriver driver({dejar, dejar});
            main->menuClick(QStringLiteral("keyBD"));
            QCOMPARE(driver.seen, QStringList());
        }
        QCOMPARE(f->dialogs->texts(), QStringList({consulta, consulta}));
        // Neither attempt changed the open database.
        QCOMPARE(cnBaseDatos().path(), base);
    }

    void showModalByName()
    {
        runtime::Settings::set("ImportA", "Path", f->path("a.txt"));
        ModalDriver driver({[](QWidget *w) {
            auto *c = static_cast<frmSelectDB *>(w);
            // Opened by name with true and "ImportA", the chooser works on the ImportA section,
            // without the test button.
            QCOMPARE(c->sSeccion, QStringLiteral("ImportA"));
            QVERIFY(!c->XPButton1->isVisible());
            QCOMPARE(c->lblFichero->text(), c->lblactual->text());
            c->cmdClose->click();
        }});
        runtime::Forms::run("frmSelectDB.ShowModal", {true, "ImportA"});
        QVERIFY(driver.done());
        // Closing the automatic import empties its path, as cancelling does from the menu.
        QCOMPARE(runtime::Settings::get("ImportA", "Path", "x"), QString());
    }
};

CVM_TEST_MAIN(tst_frmselectdb)
#include "tst_frmselectdb.moc"
