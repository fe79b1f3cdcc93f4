/*
 * Exercises the options dialog frmOpciones against a database opened for each test.
 * msGuardarOpciones checks the batch size, then the send interval, then the access password,
 * stopping at the first failure. Only when all three pass does it write the opciones row, the Tr
 * settings and the in-memory sClaveAcceso. Its messages are recorded by the fixture's scripted
 * dialogs. fila() reads the stored row back, so a test can compare it before and after a save.
 * cleanup unloads the form, so every test loads a new dialog from what is stored.
 */
#include "Fixture.h"

#include "shell/Secrets.h"
#include "shell/mdoDB.h"
#include "shell/ui/frmOpciones.h"
#include "shell/ui/frmSelectDB.h"
#include "support/TestMain.h"

#include <QCheckBox>

class tst_frmopciones final : public QObject
{
    Q_OBJECT

    std::unique_ptr<Fixture> f;

    // Joins maxlote, solocontactos and imgfondo of row id 1 with '|', so one QCOMPARE covers the
    // whole row.
    QString fila()
    {
        const db::Recordset rs = cnBaseDatos().query("select maxlote, solocontactos, imgfondo "
                                                     "from opciones where id=1");
        return QStringLiteral("%1|%2|%3")
            .arg(rs.text("maxlote"), rs.text("solocontactos"), rs.text("imgfondo"));
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<Fixture>();
        // The fixture's database brings an options row whose maxlote loads as 50.
        AbrirBaseDatos(f->makeDb());
    }
    void cleanup()
    {
        // Unloading makes the next get<frmOpciones>() build and load a new form, so text typed in
        // one test never reaches the next.
        runtime::Forms::unload<frmOpciones>();
        f.reset();
    }

    // Each row gives the four field texts and the one message expected. An empty message means the
    // save must succeed.
    void checks_data()
    {
        QTest::addColumn<QString>("maxlote");
        QTest::addColumn<QString>("timer");
        QTest::addColumn<QString>("pwd");
        QTest::addColumn<QString>("pwd2");
        QTest::addColumn<QString>("message");
        const QString lote = "Valor no válido para Nº máximo de mensajes por Lote";
        const QString envio =
            "Valor no válido para intervalo de envío de mensajes en Bandeja de Salida";
        // The limits themselves are accepted: a batch of 1 and 500, an interval of 15 seconds.
        QTest::newRow("smallest batch") << "1"
                                        << "15"
                                        << ""
                                        << ""
                                        << "";
        QTest::newRow("largest batch, long period") << "500"
                                                    << "600"
                                                    << ""
                                                    << ""
                                                    << "";
        // An out-of-range number gets the range hint after CR LF. A value that is not a number
        // gets the bare message.
        QTest::newRow("batch 0") << "0"
                                 << "60"
                                 << ""
                                 << "" << lote + "\r\nDebe se un número entre 1 y 500.";
        QTest::newRow("batch 501") << "501"
                                   << "60"
                                   << ""
                                   << "" << lote + "\r\nDebe se un número entre 1 y 500.";
        QTest::newRow("batch letter") << "a"
                                      << "60"
                                      << ""
                                      << "" << lote;
        QTest::newRow("interval 14") << "10"
                                     << "14"
                                     << ""
                                     << "" << envio + "\r\nEl tiempo mínimo es de 15 Segundos.";
        QTest::newRow("interval letters") << "10"
                                          << "abc"
                                          << ""
                                          << "" << envio;
        // Batch and interval are both invalid and the passwords differ, yet only the batch message
        // appears, because checking stops at the first failure.
        QTest::newRow("batch checked first") << "x"
                                             << "abc"
                                             << "ab"
                                             << "cd" << lote;
        QTest::newRow("confirmation differs")
            << "10"
            << "60"
            << "abcd"
            << "abce"
            << "Contraseña y confirmación de contraseña no son iguales";
        QTest::newRow("three characters") << "10"
                                          << "60"
                                          << "abc"
                                          << "abc"
                                          << "La longitud mínima para la contraseña es de 4 "
                                             "caracteres.";
        QTest::newRow("four characters") << "10"
                                         << "60"
                                         << "abcd"
                                         << "abcd"
                                         << "";
        // With the password empty, the confirmation is not compared.
        QTest::newRow("confirmation alone is ignored") << "10"
                                                       << "60"
                                                       << ""
                                                       << "xyz"
                                                       << "";
    }
    void checks()
    {
        QFETCH(QString, maxlote);
        QFETCH(QString, timer);
        QFETCH(QString, pwd);
        QFETCH(QString, pwd2);
        QFETCH(QString, message);
        // get loads the form if it is not loaded, filling the fields from what is stored.
        auto *d = runtime::Forms::get<frmOpciones>();
        d->txtmaxlote->setText(maxlote);
        d->txttimer->setText(timer);
        d->txtpwdcontactos->setText(pwd);
        d->txtpwdcontactos2->setText(pwd2);
        // Snapshot of the row before saving, to show that a refused save writes nothing.
        const QString antes = fila();
        const bool saved = d->msGuardarOpciones();
        QCOMPARE(saved, message.isEmpty());
        if (!saved) {
            QCOMPARE(f->dialogs->texts(), QStringList{message});
            const auto &m = f->dialogs->messages.first();
            QCOMPARE(m.icon, runtime::Icon::Exclamation);
            QCOMPARE(m.title, runtime::applicationTitle());
            QCOMPARE(fila(), antes);
            // A refused save must not create the password setting either.
            QVERIFY(!runtime::Settings::contains("Tr", "pwc"));
            return;
        }
        QCOMPARE(f->dialogs->messages.first().icon, runtime::Icon::Information);
        QCOMPARE(runtime::Settings::get("Tr", "Interval"), timer);
        QCOMPARE(fila().section('|', 0, 0), maxlote);
        if (pwd.isEmpty()) {
            // No password leaves the no-password marker in memory and an empty pwc value. The
            // default "x" tells an empty stored value apart from a missing key.
            QCOMPARE(sClaveAcceso, QString::fromLatin1(kSinClaveAcceso));
            QCOMPARE(runtime::Settings::get("Tr", "pwc", "x"), QString());
        } else {
            // The setting holds a hash that verifies against the typed password, and memory holds
            // the same hash.
            QVERIFY(AccessPassword::verify(runtime::Settings::get("Tr", "pwc"), pwd));
            QCOMPARE(sClaveAcceso, runtime::Settings::get("Tr", "pwc"));
        }
    }

    void saveStoresEverythingAndRestartsTheTimer()
    {
        mdiMain *main = runtime::Forms::get<mdiMain>();
        auto *d = runtime::Forms::get<frmOpciones>();
        d->txtmaxlote->setText("25");
        d->Chkcontactos->setChecked(true);
        d->txttimer->setText("20");
        // A path with an apostrophe and spaces must reach the row exactly as typed.
        d->txtimgfondo->setText("/home/ana/O'Neil fondo.jpg");
        QVERIFY(d->msGuardarOpciones());
        QCOMPARE(fila(), QStringLiteral("25|1|/home/ana/O'Neil fondo.jpg"));
        // The field is in seconds and the main timer in milliseconds: 20 becomes 20000, and the
        // timer is running after the save.
        QCOMPARE(main->Timer1->interval(), 20000);
        QVERIFY(main->Timer1->isActive());
        QCOMPARE(f->dialogs->texts(),
                 QStringList{"Datos de Opciones  guardados correctamente.\r\n\r\nTiempo de envío "
                             "de mensajes en bandeja de Salida establecido en 20 Seg.\r\n\r\n"});
        // A successful save asks frmweb to reload the background exactly once.
        QCOMPARE(f->count("frmweb.cargarfondo"), 1);
    }

    // Each row gives the stored interval and the text expected in the field. A value that is not a
    // number, or one below the 15-second minimum, falls back to 60. "20,5" comes out as 20.
    void loadingNormalisesTheInterval_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("not a number") << "abc"
                                      << "60";
        QTest::newRow("kept") << "20"
                              << "20";
        QTest::newRow("below minimum") << "10"
                                       << "60";
        QTest::newRow("rounded") << "20,5"
                                 << "20";
    }
    void loadingNormalisesTheInterval()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        runtime::Settings::set("Tr", "Interval", stored);
        auto *d = runtime::Forms::get<frmOpciones>();
        QCOMPARE(d->txttimer->text(), shown);
        // Loading also writes the normalised value back to the settings.
        QCOMPARE(runtime::Settings::get("Tr", "Interval"), shown);
        QCOMPARE(d->txtmaxlote->text(), QStringLiteral("50"));
    }

    void loadingWithoutOptionsRow()
    {
        // With no options row, the form loads batch 10, interval 60, no picture and contacts off,
        // even though the setting holds 20.
        cnBaseDatos().execute("delete from opciones");
        runtime::Settings::set("Tr", "Interval", "20");
        runtime::Settings::set("Tr", "pwc", AccessPassword::hash("clave"));
        sClaveAcceso = runtime::Settings::get("Tr", "pwc");
        auto *d = runtime::Forms::get<frmOpciones>();
        QCOMPARE(d->txtmaxlote->text(), QStringLiteral("10"));
        QCOMPARE(d->txttimer->text(), QStringLiteral("60"));
        QCOMPARE(d->txtimgfondo->text(), QString());
        QVERIFY(!d->Chkcontactos->isChecked());
        // The access password lives in the settings: a missing row does not remove it.
        QCOMPARE(d->txtpwdcontactos->text(), frmOpciones::kClaveSinCambios);
        // Saving writes the row back, as the message says.
        QVERIFY(d->msGuardarOpciones());
        // Saving inserts the row again: a single row holding the defaults.
        QCOMPARE(fila(), QStringLiteral("10|0|"));
        QCOMPARE(cnBaseDatos().scalar("select count(*) from opciones").toInt(), 1);
        // The field showed 60, not the stored 20, so saving writes 60.
        QCOMPARE(runtime::Settings::get("Tr", "Interval"), QStringLiteral("60"));
        // The placeholder left untouched keeps the stored hash in memory and in the settings.
        QVERIFY(AccessPassword::verify(sClaveAcceso, "clave"));
        QCOMPARE(runtime::Settings::get("Tr", "pwc"), sClaveAcceso);
    }

    void storedPasswordIsNeverShown()
    {
        const QString hash = AccessPassword::hash("clave");
        runtime::Settings::set("Tr", "pwc", hash);
        sClaveAcceso = hash;
        auto *d = runtime::Forms::get<frmOpciones>();
        // Both password fields show kClaveSinCambios, never the hash.
        QCOMPARE(d->txtpwdcontactos->text(), frmOpciones::kClaveSinCambios);
        QCOMPARE(d->txtpwdcontactos2->text(), frmOpciones::kClaveSinCambios);
        // Untouched, the password stays as it is.
        QVERIFY(d->msGuardarOpciones());
        QCOMPARE(runtime::Settings::get("Tr", "pwc"), hash);
        QCOMPARE(sClaveAcceso, hash);

        // Emptied (the confirmation left as it was): no password from now on.
        d->txtpwdcontactos->clear();
        QVERIFY(d->msGuardarOpciones());
        QCOMPARE(sClaveAcceso, QString::fromLatin1(kSinClaveAcceso));
        // A new load after the password is removed shows empty fields, not the placeholder.
        runtime::Forms::unload<frmOpciones>();
        d = runtime::Forms::get<frmOpciones>();
        QCOMPARE(d->txtpwdcontactos->text(), QString());
        QCOMPARE(d->txtpwdcontactos2->text(), QString());
    }

    void oldShiftedPasswordShowsThePlaceholder()
    {
        // A password stored in the older form made by DesplazarTexto still counts as set. The
        // no-password marker stored the same way loads as empty fields.
        runtime::Settings::set("Tr", "pwc", DesplazarTexto("clave", true));
        auto *d = runtime::Forms::get<frmOpciones>();
        QCOMPARE(d->txtpwdcontactos->text(), frmOpciones::kClaveSinCambios);
        runtime::Forms::unload<frmOpciones>();
        runtime::Settings::set("Tr", "pwc", DesplazarTexto(kSinClaveAcceso, true));
        d = runtime::Forms::get<frmOpciones>();
        QCOMPARE(d->txtpwdcontactos->text(), QString());
    }

    void wrongDatabaseShowsTheChooser()
    {
        // A table without the expected columns makes the database invalid when the dialog is
        // opened by name.
        cnBaseDatos().execute("drop table opciones");
        cnBaseDatos().execute("create table opciones (id integer, maxlote integer)");
        cnBaseDatos().execute("insert into opciones values (1, 50)");
        bool databaseMode = false;
        // Handles the single modal window that opens: it records whether that window is
        // frmSelectDB in database mode (bImportacion false), then rejects it.
        ModalDriver driver({[&](QWidget *w) {
            databaseMode =
                w->objectName() == QLatin1String("frmSelectDB") && !frmSelectDB::bImportacion;
            static_cast<QDialog *>(w)->reject();
        }});
        runtime::Forms::run("frmOpciones.ShowModal");
        QVERIFY(driver.done());
        QVERIFY(databaseMode);
        QCOMPARE(f->dialogs->texts(),
                 QStringList{"La Base de Datos Seleccionada no es válida\r\nPor favor seleccione "
                             "la Base de Datos correcta de Corvane Dadovezo"});
        QCOMPARE(f->dialogs->messages.first().icon, runtime::Icon::Critical);
        // After the critical message and the rejected chooser, the options form is not left
        // loaded.
        QVERIFY(!runtime::Forms::isLoaded<frmOpciones>());
    }

    // A save that fails keeps nothing of it: neither the interval nor the new access password,
    // in the settings or in memory.
    void failingUpdateReportsAndKeepsTheDialog()
    {
        const QString hash = AccessPassword::hash("clave");
        runtime::Settings::set("Tr", "pwc", hash);
        sClaveAcceso = hash;
        auto *d = runtime::Forms::get<frmOpciones>();
        // The trigger aborts every update of opciones, so the save fails at the database write
        // after all checks have passed.
        cnBaseDatos().execute("create trigger ocupada before update on opciones begin "
                              "select raise(abort, 'database is locked'); end");
        d->txttimer->setText("30");
        d->txtpwdcontactos->setText("nueva");
        d->txtpwdcontactos2->setText("nueva");
        QVERIFY(!d->msGuardarOpciones());
        QCOMPARE(f->dialogs->texts(), QStringList{"Ha ocurrido un error guardando los Datos."});
        QCOMPARE(f->dialogs->messages.first().icon, runtime::Icon::Critical);
        // Nothing of the failed save is kept: the interval stays 60, the hash is unchanged in the
        // settings and in memory, and the background is not reloaded.
        QCOMPARE(runtime::Settings::get("Tr", "Interval"), QStringLiteral("60"));
        QCOMPARE(runtime::Settings::get("Tr", "pwc"), hash);
        QCOMPARE(sClaveAcceso, hash);
        QCOMPARE(f->count("frmweb.cargarfondo"), 0);

        // Emptied: neither is the password removed.
        d->txtpwdcontactos->clear();
        // With the password cleared, the save still fails at the write, and memory keeps the hash.
        QVERIFY(!d->msGuardarOpciones());
        QCOMPARE(sClaveAcceso, hash);
        // The row still holds the fixture's values.
        QCOMPARE(fila(), QStringLiteral("50|0|"));
    }

    void pictureChooser()
    {
        auto *d = runtime::Forms::get<frmOpciones>();
        d->txtimgfondo->setText("/fotos/playa.jpg");
        // A nullopt answer acts as a cancelled file dialog, so the field keeps its text.
        f->dialogs->queueFile(std::nullopt);
        d->cmdexaminar->click();
        QCOMPARE(d->txtimgfondo->text(), QStringLiteral("/fotos/playa.jpg"));
        const auto &pick = f->dialogs->files.first();
        QCOMPARE(pick.title, QStringLiteral("Seleccione una imagen de fondo:"));
        QCOMPARE(pick.filter, QStringLiteral("Imágenes (*.jpg;*.bmp)|*.jpg;*.bmp|Todos los "
                                             "Ficheros (*.*)|*.*"));
        // The dialog is primed with the file-name part of the field's current path.
        QCOMPARE(pick.fileName, QStringLiteral("playa.jpg"));
        QVERIFY(pick.mustExist);
        f->dialogs->queueFile(f->path("monte.bmp"));
        d->cmdexaminar->click();
        QCOMPARE(d->txtimgfondo->text(), f->path("monte.bmp"));
        // Chosen, not stored until saved.
        QCOMPARE(fila().section('|', 2), QString());
    }
};

CVM_TEST_MAIN(tst_frmopciones)
#include "tst_frmopciones.moc"
