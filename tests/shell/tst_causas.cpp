/*
 * Checks that the text given for every kind of failure comes out in Spanish while the process runs
 * under an English locale. causaDe runs a lambda and returns CausaDelError() from inside its
 * catch, and ingles scans a result for fragments of English system and library texts. The tests go
 * through standard and program exceptions, automation::userText for library errors, the messages
 * of DatabaseLock and writeFileDurably, causaDelSistema for system error numbers and
 * causaDeFichero for QFile. initTestCase first checks that the system really speaks English, since
 * under another language a leaked system text would not show as English and the checks would prove
 * nothing.
 */
#include "runtime/Causas.h"
#include "runtime/DatabaseLock.h"
#include "runtime/DurableFile.h"
#include "runtime/automation.h"
#include "runtime/db.h"
#include "shell/Secrets.h"
#include "shell/mdoMain.h"
#include "support/TestMain.h"

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>

// Whatever the machine's language, the user reads why something failed in Spanish. The suite runs
// under an English locale (see main), where the system's and the standard library's own texts are
// English.
class tst_causas final : public QObject
{
    Q_OBJECT

    // Words of the texts the system and the standard library give, none of them Spanish.
    static QString ingles(const QString &text)
    {
        // Returns the first fragment found, so a failing comparison with an empty string prints
        // the word that leaked. An empty result means none of the listed fragments appear.
        for (const char *word :
             {"std::", "bad_alloc", "No such", "Permission", "denied", "directory", "Not a", "Is a",
              "unexpected", "failure", "Unknown", "range", "vector", "file", "error:"}) {
            if (text.contains(QLatin1String(word)))
                return QLatin1String(word);
        }
        return {};
    }

    // CausaDelError is called inside the catch-all, while the thrown exception is still being
    // handled. If the lambda throws nothing, a marker text comes back, so the comparison fails
    // with a readable value.
    static QString causaDe(const std::function<void()> &lanzar)
    {
        try {
            lanzar();
        } catch (...) {
            return CausaDelError();
        }
        return QStringLiteral("(nada lanzado)");
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The faults below show only where the system speaks English.
        QCOMPARE(QString::fromLocal8Bit(std::strerror(ENOENT)),
                 QStringLiteral("No such file or directory"));
    }

    // Rows 0 to 5 carry English or no text of their own and must be replaced. Rows 6 to 8 are the
    // program's own exceptions, whose texts pass through, except the last, whose English
    // description gives way to the Spanish text for its number.
    void exceptionsAreSaidInSpanish_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("no memory") << 0 << "No hay memoria suficiente";
        QTest::newRow("library's runtime error") << 1 << "Error inesperado del programa";
        QTest::newRow("element past the end") << 2 << "Un elemento pedido no existe";
        QTest::newRow("system error") << 3 << "No existe el fichero o la carpeta";
        QTest::newRow("file system error") << 4 << "No existe el fichero o la carpeta";
        QTest::newRow("not a standard exception") << 5 << "error desconocido";
        // The program's own texts stay as they are.
        QTest::newRow("key") << 6 << "No se guarda la contraseña: falta la llave.";
        QTest::newRow("database") << 7 << "El disco de la base de datos está lleno";
        QTest::newRow("library's own text") << 8 << "Un valor no es del tipo esperado.";
    }
    void exceptionsAreSaidInSpanish()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        const QString causa = causaDe([kind] {
            switch (kind) {
            case 0:
                throw std::bad_alloc();
            case 1:
                throw std::runtime_error("unexpected library failure");
            case 2:
                (void)std::vector<int>{}.at(1);
                break;
            case 3:
                throw std::system_error(ENOENT, std::generic_category());
            case 4:
                (void)std::filesystem::file_size("/no/existe/en/ninguna/parte");
                break;
            case 5:
                // Not derived from std::exception, so nothing but catch(...) sees it.
                throw 42;
            case 6:
                throw Secrets::KeyError(
                    QStringLiteral("No se guarda la contraseña: falta la llave."));
            case 7:
                throw db::Error(db::ErrorKind::Other,
                                QStringLiteral("El disco de la base de datos está lleno"));
            default:
                throw automation::Error{automation::kErrTypeMismatch,
                                        QStringLiteral("Type mismatch"),
                                        QStringLiteral("cvXMLSend")};
            }
        });
        // ingles is checked first so that a failure names the English word, not only the whole
        // text.
        QCOMPARE(ingles(causa), QString());
        QCOMPARE(causa, text);
    }

    // A library's failure whose text the program does not know is said by its number; the
    // program's own texts (no library named) stay as they are.
    void libraryFailuresAreSaidInSpanish_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("text");
        // Each row gives a number, description and source, and the text expected. A known number
        // gives its Spanish text whatever the description says. The unknown 1001 from
        // "cvXMLSend.XMLSendClass" names only "cvXMLSend", the part before the dot, with the
        // number. An empty source keeps the description unchanged.
        QTest::newRow("known number, other text")
            << int(automation::kErrInvalidCall) << "Invalid procedure call"
            << "cvXMLSend"
            << "Un valor no es válido.";
        QTest::newRow("unknown number") << 1001 << "Something unexpected happened"
                                        << "cvXMLSend.XMLSendClass"
                                        << "La biblioteca cvXMLSend ha fallado (error nº 1001).";
        QTest::newRow("program's own") << 5 << "La cuenta no existe"
                                       << ""
                                       << "La cuenta no existe";
    }
    void libraryFailuresAreSaidInSpanish()
    {
        QFETCH(int, number);
        QFETCH(QString, description);
        QFETCH(QString, source);
        QFETCH(QString, text);
        const QString causa = automation::userText({number, description, source});
        QCOMPARE(ingles(causa), QString());
        QCOMPARE(causa, text);
    }

    // The system's causes as the database's lock and the careful file writer give them.
    void systemCausesAreSaidInSpanish()
    {
        QTemporaryDir dir;
        const QString falta = dir.filePath(QStringLiteral("falta.mdb"));
        // A missing file: the lock's error is "No se puede abrir", the path, then the cause.
        const runtime::DatabaseLock sinFichero(falta);
        QCOMPARE(
            sinFichero.error(),
            QStringLiteral("No se puede abrir %1: No existe el fichero o la carpeta").arg(falta));
        // A lock asked for on a folder: only the ending of its error is pinned.
        const runtime::DatabaseLock carpeta(dir.path());
        QCOMPARE(ingles(carpeta.error()), QString());
        QVERIFY2(carpeta.error().endsWith(QLatin1String("Es una carpeta, no un fichero")),
                 qPrintable(carpeta.error()));

        QString error;
        // The parent folder does not exist. The error puts the cause after " :: ", and section("
        // :: ", 1) keeps that part for the English check.
        QVERIFY(!runtime::writeFileDurably(dir.filePath(QStringLiteral("no/x.txt")), "x", true,
                                           &error));
        QCOMPARE(ingles(error.section(QStringLiteral(" :: "), 1)), QString());
        QVERIFY2(error.endsWith(QLatin1String(" :: No existe el fichero o la carpeta")),
                 qPrintable(error));
        const QString fichero = dir.filePath(QStringLiteral("fichero"));
        // A plain file made here so that the next path passes through it as if it were a folder.
        QVERIFY(runtime::writeFileDurably(fichero, "x", true));
        QVERIFY(!runtime::writeFileDurably(fichero + QStringLiteral("/x.txt"), "x", true, &error));
        QVERIFY2(error.endsWith(QLatin1String(" :: Una parte de la ruta no es una carpeta")),
                 qPrintable(error));
    }

    // Every number the system knows, and one it does not: none is said in the system's words.
    void everySystemCauseIsSpanish()
    {
        // Three numbers with texts of their own. A number the system does not know is given by its
        // number, as 9999 is.
        QCOMPARE(runtime::causaDelSistema(EACCES),
                 QStringLiteral("Este usuario no tiene permiso sobre el fichero o su carpeta"));
        QCOMPARE(runtime::causaDelSistema(ENOSPC), QStringLiteral("El disco está lleno"));
        QCOMPARE(runtime::causaDelSistema(EROFS), QStringLiteral("El disco es de solo lectura"));
        QCOMPARE(runtime::causaDelSistema(9999), QStringLiteral("Error del sistema (nº 9999)"));
        // For each number from 1 to 133, the text must differ from strerror's English and hold
        // none of the English fragments. The failing text is printed.
        for (int numero = 1; numero < 134; ++numero) {
            const QString causa = runtime::causaDelSistema(numero);
            QVERIFY2(causa != QString::fromLocal8Bit(std::strerror(numero)) &&
                         ingles(causa).isEmpty(),
                     qPrintable(causa));
        }
    }

    // Qt's own file errors carry the system's text, in English whatever translation is loaded.
    void fileCausesAreSpanish()
    {
        QTemporaryDir dir;
        QFile falta(dir.filePath(QStringLiteral("falta.txt")));
        // Opening a missing file fails, and its cause is the same Spanish text the system error
        // gives.
        QVERIFY(!falta.open(QIODevice::ReadOnly));
        QCOMPARE(runtime::causaDeFichero(falta),
                 QStringLiteral("No existe el fichero o la carpeta"));
        QFile carpeta(dir.path());
        // A folder cannot be opened for writing; here only the absence of English is checked.
        QVERIFY(!carpeta.open(QIODevice::WriteOnly));
        QCOMPARE(ingles(runtime::causaDeFichero(carpeta)), QString());
        QFile nuevo(dir.filePath(QStringLiteral("nuevo.txt")));
        // A QFile that was never opened has no error, and its cause is the empty string.
        QCOMPARE(runtime::causaDeFichero(nuevo), QString());
    }
};

// An English locale, whatever the machine's: set before the application reads it.
CVM_TEST_MAIN_WITH(tst_causas, qputenv("LC_ALL", "C"); qputenv("LANG", "en_US.UTF-8");
                   QTEST_QAPP_SETUP(QCoreApplication))

#include "tst_causas.moc"
