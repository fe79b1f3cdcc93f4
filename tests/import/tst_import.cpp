#include "Entorno.h"

#include "runtime/Ansi.h"
#include "shell/mdoImport.h"

#include <QDir>
#include <QFileInfo>

class tst_import final : public QObject
{
    Q_OBJECT

    std::unique_ptr<Entorno> env;

    // Accounts 1 (principal) and 3.
    void cuentas()
    {
        Entorno::exec(QStringLiteral("insert into canales (canal, nombre, principal) values "
                                     "(1, 'Uno', 1), (3, 'Tres', 0)"));
    }
    QString importar(const QByteArray &contenido, bool soloContactos = false,
                     const QString &lista = QStringLiteral("-1"), bool agregar = false,
                     bool borrar = false)
    {
        const QString f = env->writeFile(QStringLiteral("entrada.txt"), contenido);
        msImportar(f, soloContactos, borrar, lista, agregar);
        return f;
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<Entorno>();
        cuentas();
    }
    void cleanup() { env.reset(); }

    void messageLine_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QString>("queued"); // canal|abonado|mensaje|intento, empty: none

        const QString ok = QStringLiteral("Mensaje Importado para el Destino : ");
        QTest::newRow("account;number;text")
            << QByteArray("3;612345678;Hola") << ok + "0034612345678, Texto: Hola"
            << "3|0034612345678|Hola|2";
        QTest::newRow("34 prefix, principal account")
            << QByteArray("34612345678;Hola") << ok + "0034612345678, Texto: Hola"
            << "1|0034612345678|Hola|2";
        QTest::newRow("number alone") << QByteArray("612345678") << ok + "0034612345678, Texto: "
                                      << "1|0034612345678||2";
        QTest::newRow("fields trimmed")
            << QByteArray(" 3 ; 612345678 ;  Hola  ") << ok + "0034612345678, Texto: Hola"
            << "3|0034612345678|Hola|2";
        QTest::newRow("further semicolons stay in the text")
            << QByteArray("3;612345678;a;b; c") << ok + "0034612345678, Texto: a;b; c"
            << "3|0034612345678|a;b; c|2";
        QTest::newRow("apostrophe")
            << QByteArray("3;612345678;D'Artagnan") << ok + "0034612345678, Texto: D'Artagnan"
            << "3|0034612345678|D'Artagnan|2";
        QTest::newRow("other country, any length")
            << QByteArray("0044123;Hi") << ok + "0044123, Texto: Hi"
            << "1|0044123|Hi|2";
        QTest::newRow("not a mobile")
            << QByteArray("3;712345678;x")
            << "ERROR en número de movil para el Destino : 0034712345678" << QString();
        QTest::newRow("plus sign gets 0034 and is too long")
            << QByteArray("+34612345678;x")
            << "ERROR en número de movil para el Destino : 0034+34612345678" << QString();
        QTest::newRow("short") << QByteArray("61234567;x")
                               << "ERROR en número de movil para el Destino : 003461234567"
                               << QString();
        QTest::newRow("account not numeric")
            << QByteArray("abc;612345678;x") << "Error en el formato de la Cuenta, no es numerico"
            << QString();
        QTest::newRow("account above 255")
            << QByteArray("300;612345678;x")
            << "Error en el formato de la Cuenta, Valor superior a 255" << QString();
        QTest::newRow("account missing")
            << QByteArray("7;612345678;x")
            << "Error en Campo Cuenta, No existe una Cuenta definida con el codigo 7" << QString();
        QTest::newRow("decimal account")
            << QByteArray("1,5;612345678;x")
            << "Error en Campo Cuenta, No existe una Cuenta definida con el codigo 1,5"
            << QString();
    }
    void messageLine()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, logged);
        QFETCH(QString, queued);
        const QString f = importar(line + "\r\n");
        QCOMPARE(
            Entorno::log(),
            QStringList(
                {"Preparando importacion de Dadovezo", "Importando Dadovezo del fichero " + f,
                 logged,
                 QStringLiteral("Importados %1 Dadovezo de 1").arg(queued.isEmpty() ? 0 : 1)}));
        const QStringList rows =
            Entorno::rows(QStringLiteral("select canal, abonado, mensaje, intento from envios"));
        QCOMPARE(rows, queued.isEmpty() ? QStringList() : QStringList{queued});
        if (!queued.isEmpty())
            QCOMPARE(Entorno::scalar(QStringLiteral("select registro from envios")).toString(),
                     QStringLiteral("2026-12-13 10:44:32"));
    }

    void lineEndsCountsAndFiles()
    {
        // CR, LF and CR LF all end a line; empty lines do not count.
        const QString f = importar("3;612345678;uno\r\n\r\n3;612345679;dos\n3;712345678;mal\r"
                                   "612345670;tres\n\nabc;1;x\r\n612345671;cuatro\r\n"
                                   "612345672;cinco",
                                   false, QStringLiteral("-1"), false, true);
        QCOMPARE(Entorno::log().last(), QStringLiteral("Importados 5 Dadovezo de 7"));
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 5);
        QVERIFY(!QFileInfo::exists(f)); // the exchange file goes after an import that read a line
        QCOMPARE(QDir(env->dir.path()).entryList({QStringLiteral("Import_*")}), QStringList());
    }

    void emptyFileKeepsSource()
    {
        const QString f = importar("\r\n\n", false, QStringLiteral("-1"), false, true);
        QCOMPARE(Entorno::log().last(), QStringLiteral("Importados 0 Dadovezo de 0"));
        QVERIFY(QFileInfo::exists(f));
        QCOMPARE(QDir(env->dir.path()).entryList({QStringLiteral("Import_*")}), QStringList());
    }

    void manualImportKeepsSource()
    {
        const QString f = importar("612345678;x\n");
        QVERIFY(QFileInfo::exists(f));
    }

    void missingFileAndEmptyPath()
    {
        msImportar(QString(), false, true, QStringLiteral("-1"), false);
        QVERIFY(logModel().lines().isEmpty());
        const QString f = env->path(QStringLiteral("no-esta.txt"));
        msImportar(f, true, true, QStringLiteral("-1"), true);
        QCOMPARE(Entorno::log(), QStringList({"Preparando importacion de Usuarios",
                                              "No existen Contactos en el fichero " + f}));
    }

    void copyFailureNamesTheWorkingCopy()
    {
        // A folder where the working copy "Import_yymmddhhnnss.txt" goes makes the copy fail.
        QVERIFY(QDir(env->dir.path()).mkdir(QStringLiteral("Import_261213104432.txt")));
        const QString f = importar("612345678;x\n");
        QCOMPARE(Entorno::log().size(), 2);
        QVERIFY(Entorno::log().at(1).startsWith("Error copiando fichero " + f + " :: "));
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 0);
    }

    void encodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QString text = QStringLiteral("canción ñandú €");
        QTest::newRow("utf-8") << ("612345678;" + text.toUtf8());
        QTest::newRow("utf-8 with BOM") << ("\xEF\xBB\xBF"
                                            "612345678;" +
                                            text.toUtf8());
        QTest::newRow("windows-1252") << ("612345678;" + Ansi::fromUnicode(text));
    }
    void encodings()
    {
        QFETCH(QByteArray, bytes);
        importar(bytes + "\r\n");
        QCOMPARE(Entorno::scalar(QStringLiteral("select mensaje from envios")).toString(),
                 QStringLiteral("canción ñandú €"));
    }

    void oneBadByteMakesTheWholeFileWindows1252()
    {
        importar("612345678;" + QStringLiteral("ñ").toUtf8() + "\n612345679;\xF1\n");
        QCOMPARE(Entorno::rows(QStringLiteral("select mensaje from envios order by id")),
                 QStringList({QStringLiteral("Ã±"), QStringLiteral("ñ")}));
    }

    void contactImport()
    {
        Entorno::exec(QStringLiteral("insert into grupos values (4, 'Amigos')"));
        Entorno::exec(QStringLiteral(
            "insert into abonados values ('0034600000001', 'Ana', '', 1), ('0034600000009', "
            "'Luz', '', 1), ('0034600000008', 'luz_1', '', 1)"));
        importar("3;612345678;Pepe\n"
                 "600000001;Ana\n" // number already a contact
                 "600000002;luz\n" // a name may repeat: only numbers are unique
                 "600000003\n"     // no name: named by its number
                 "3;612345679;O'Neil\n",
                 true, QStringLiteral("4"), true);
        QCOMPARE(
            Entorno::log().mid(2),
            QStringList({"Contacto: Pepe Importado, Número: 0034612345678",
                         "Contacto: Pepe Añadido a lista: 004",
                         "ERROR: Contacto: Ana NO Importado, Número: 0034600000001",
                         "Contacto: Ana Añadido a lista: 004",
                         "Contacto: luz Importado, Número: 0034600000002",
                         "Contacto: luz Añadido a lista: 004",
                         "Contacto:  Importado, Número: 0034600000003",
                         "Contacto:  Añadido a lista: 004",
                         "Contacto: O'Neil Importado, Número: 0034612345679",
                         "Contacto: O'Neil Añadido a lista: 004", "Importados 4 Contactos de 5"}));
        QCOMPARE(Entorno::rows(QStringLiteral("select codigo, alias, comentario, canal from "
                                              "abonados order by codigo")),
                 QStringList({"0034600000001|Ana||1", "0034600000002|luz||1",
                              "0034600000003|0034600000003||1", "0034600000008|luz_1||1",
                              "0034600000009|Luz||1", "0034612345678|Pepe||3",
                              "0034612345679|O'Neil||3"}));
        QCOMPARE(
            Entorno::scalar(QStringLiteral("select count(*) from abogrup where grupo = 4")).toInt(),
            5);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 0);
    }

    // A name from the file is a literal prefix when a repeated contact is renamed: its "%" are
    // no wildcards, and a name full of them takes no longer than any other.
    void repeatedContactWithWildcardsInItsName()
    {
        const QString nombre = QString("%a").repeated(10) + QString(40, QLatin1Char('a'));
        Entorno::exec(QStringLiteral("insert into abonados values ('0034600000001', '%1', '', 1)")
                          .arg(nombre));
        importar(("600000001;" + nombre + "\n600000001;" + nombre + "\n").toUtf8(), true,
                 QStringLiteral("-1"), true);
        QCOMPARE(Entorno::log().mid(2),
                 QStringList({"ERROR: Contacto: " + nombre + " NO Importado, Número: 0034600000001",
                              "ERROR: Contacto: " + nombre + " NO Importado, Número: 0034600000001",
                              "Importados 0 Contactos de 2"}));
    }

    void messageImportAddsContactsNamedByNumber()
    {
        importar("3;612345678;Hola\n", false, QStringLiteral("-1"), true);
        QCOMPARE(Entorno::log().mid(2),
                 QStringList({"Mensaje Importado para el Destino : 0034612345678, Texto: Hola",
                              "Contacto: 0034612345678 Importado, Número: 0034612345678",
                              "Importados 1 Dadovezo de 1"}));
        QCOMPARE(Entorno::rows(QStringLiteral("select codigo, alias from abonados")),
                 QStringList({"0034612345678|0034612345678"}));
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from abogrup")).toInt(), 0);
    }

    void contactImportWithoutAddingWritesNothing()
    {
        importar("612345678;Ana\n612345679;Eva\n", true, QStringLiteral("Clientes"), false);
        QCOMPARE(Entorno::log().mid(2), QStringList({"Importados 0 Contactos de 2"}));
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from abonados")).toInt(), 0);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from grupos")).toInt(), 0);
    }

    void newLists_data()
    {
        QTest::addColumn<QString>("existing"); // Grupo values already there, ";"-separated
        QTest::addColumn<QString>("lista");
        QTest::addColumn<QString>("created"); // grupo|nombre
        QTest::newRow("empty table, default name")
            << ""
            << "" << QStringLiteral("0|Lista de Contactos Importada Nº 0");
        QTest::newRow("default name without blank")
            << "0;4"
            << "" << QStringLiteral("5|Lista de Contactos Importada Nº5");
        QTest::newRow("a name") << "2"
                                << "Clientes"
                                << "3|Clientes";
        QTest::newRow("a number no list has") << "2"
                                              << "7"
                                              << "3|7";
        QTest::newRow("250 still grows") << "250"
                                         << "Otra"
                                         << "251|Otra";
    }
    void newLists()
    {
        QFETCH(QString, existing);
        QFETCH(QString, lista);
        QFETCH(QString, created);
        for (const QString &g : existing.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            Entorno::exec(QStringLiteral("insert into grupos values (?, 'x')"), {g.toInt()});
        importar("612345678;Ana\n", true, lista, true);
        QVERIFY(Entorno::log().contains(QStringLiteral("Creando Nueva lista de Contactos")));
        const QString grupo = created.section(QLatin1Char('|'), 0, 0);
        QCOMPARE(Entorno::rows(QStringLiteral("select grupo, nombre from grupos where grupo = ") +
                               grupo),
                 QStringList{created});
        QCOMPARE(Entorno::rows(QStringLiteral("select abonado, grupo from abogrup")),
                 QStringList{"0034612345678|" + grupo});
        QVERIFY(env->dialogs.messages.isEmpty());
    }

    void noMoreLists()
    {
        Entorno::exec(QStringLiteral("insert into grupos values (251, 'x')"));
        importar("612345678;Ana\n", true, QStringLiteral("Nueva"), true);
        QCOMPARE(env->dialogs.texts(), QStringList{"No es posible añadir mas Listas"});
        QCOMPARE(env->dialogs.messages.first().icon, runtime::Icon::Critical);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from grupos")).toInt(), 1);
        // The contact is still taken, without joining any list.
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from abonados")).toInt(), 1);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from abogrup")).toInt(), 0);
        QCOMPARE(CrearListaImportacion(QString()), qint16(0));
    }

    void listMinusOneAddsNoMemberships()
    {
        importar("612345678;Ana\n", true, QStringLiteral("-1"), true);
        QVERIFY(!Entorno::log().contains(QStringLiteral("Creando Nueva lista de Contactos")));
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from abogrup")).toInt(), 0);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from grupos")).toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_import)
#include "tst_import.moc"
