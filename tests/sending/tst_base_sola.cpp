// The database file alone is a backup: what the program committed reaches the file itself
// shortly after, without its write-ahead log; and what the program removes once it is stored (an
// import's source, a kept reply) goes only after the commit that stores it is on disk.
#include "Plataforma.h"

#include "addressbook/ui/frmAbonados.h"
#include "addressbook/ui/frmNewUser.h"
#include "runtime/Forms.h"
#include "sending/mdoSendQuadrel.h"
#include "shell/TablasEstado.h"
#include "shell/mdoDB.h"
#include "shell/mdoImport.h"
#include "shell/ui/mdiMain.h"
#include "support/Ciclo.h"
#include "support/ModalDriver.h"
#include "support/TestMain.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// What a copy of the database file alone, taken now, holds: the counts of the given queries.
QStringList copiaSola(const QString &base, const QStringList &consultas)
{
    const QString copia = QFileInfo(base).absolutePath() + QStringLiteral("/copia/mensajes.mdb");
    QDir().mkpath(QFileInfo(copia).absolutePath());
    for (const char *sufijo : {"", "-wal", "-shm"})
        QFile::remove(copia + QLatin1String(sufijo));
    if (!QFile::copy(base, copia))
        return {QStringLiteral("no se puede copiar")};
    QFile::setPermissions(copia, QFile::ReadOwner | QFile::WriteOwner);
    QStringList out;
    db::Connection c;
    QString motivo;
    if (!c.open(copia, db::kModeRead, &motivo))
        return {motivo};
    for (const QString &consulta : consultas) {
        try {
            out << c.scalar(consulta).toString();
        } catch (const db::Error &e) {
            out << e.description();
        }
    }
    return out;
}

// Each time the program makes its commits durable: whether the other copy of the data was still
// there, and whether the database held the data then.
struct Sincronizaciones
{
    QList<std::pair<bool, bool>> vistas;
    explicit Sincronizaciones(std::function<std::pair<bool, bool>()> mirar)
    {
        db::setSyncObserver([this, mirar](const QString &) { vistas << mirar(); });
    }
    ~Sincronizaciones() { db::setSyncObserver({}); }
    Sincronizaciones(const Sincronizaciones &) = delete;
    Sincronizaciones &operator=(const Sincronizaciones &) = delete;

    // The commit holding the data was synced while its other copy was still there.
    bool antesDeBorrar() const { return vistas.contains(std::pair(true, true)); }
};

int cuenta(const QString &sql)
{
    return Entorno::scalar(sql).toInt();
}

} // namespace

class tst_base_sola final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Closing the main window ends the process; here it only closes.
        mdiMain::setSalida([](int) {});
        mdiMain::setBandejaDisponible(false);
    }
    void cleanupTestCase()
    {
        mdiMain::setSalida({});
        mdiMain::setBandejaDisponible(std::nullopt);
    }
    void init()
    {
        estadoEnvio().bEnviando = false;
        estadoEnvio().bImportado = false;
    }
    void cleanup()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        runtime::Forms::unload<mdiMain>();
    }

    // The program started on its database, sending on: the main window's timer imports the
    // exchange file and sends. A copy of the file alone then holds the database's identity, the
    // import and the sent messages, none of them still in the outbox.
    void aCycleAndItsImportReachTheFile()
    {
        Plataforma p;
        cnBaseDatos().close();
        QVERIFY(AbrirBaseDatos(p.rutaBase()));
        const QString identidad =
            Entorno::scalar(QStringLiteral("select Uuid from Identidad")).toString();
        QVERIFY(!identidad.isEmpty());
        QTRY_COMPARE(copiaSola(p.rutaBase(), {QStringLiteral("select Uuid from Identidad")}),
                     QStringList{identidad});
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        for (int i = 0; i < 10; ++i)
            p.encolar(1, QStringLiteral("61234560%1").arg(i), QStringLiteral("m%1").arg(i));
        const QString fuente = p.writeFile(QStringLiteral("entrada.txt"),
                                           "612345690;i0\r\n612345691;i1\r\n612345692;i2\r\n");
        runtime::Settings::set(QStringLiteral("ImportA"), QStringLiteral("Path"), fuente);

        mdiMain *main = runtime::Forms::get<mdiMain>();
        main->show();
        auto *tic = main->findChild<QTimer *>(QStringLiteral("Timer1"));
        QVERIFY(tic);
        tic->start(20);
        QTRY_COMPARE_WITH_TIMEOUT(p.sim.messages().size(), 13, 20000);
        QTRY_COMPARE(cuenta(QStringLiteral("select count(*) from HEnvios")), 13);
        QVERIFY(!QFileInfo::exists(fuente));
        const QStringList consultas{
            QStringLiteral("select Uuid from Identidad"),
            QStringLiteral("select count(*) from HEnvios"),
            QStringLiteral("select count(*) from HEnvios where Mensaje like 'i_'"),
            QStringLiteral("select count(*) from envios")};
        QTRY_COMPARE(copiaSola(p.rutaBase(), consultas),
                     (QStringList{identidad, QStringLiteral("13"), QStringLiteral("3"),
                                  QStringLiteral("0")}));
    }

    // A contact saved in its window reaches the file alone.
    void aWindowSaveReachesTheFile()
    {
        Plataforma p;
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        const QString consulta =
            QStringLiteral("select count(*) from Abonados where Alias = 'Nueva'");
        QTRY_COMPARE(copiaSola(p.rutaBase(), {consulta}), QStringList{QStringLiteral("0")});
        frmAbonados w;
        w.show();
        ModalDriver driver({[](QWidget *modal) {
            auto *editor = qobject_cast<frmNewUser *>(modal);
            QVERIFY(editor);
            editor->txtAbonado->setText(QStringLiteral("0034629000000"));
            editor->txtAlias->setText(QStringLiteral("Nueva"));
            editor->cmbCanales->setCurrentIndex(0);
            editor->cmdAnadir->click();
            QVERIFY(!editor->isVisible());
        }});
        w.cmdAdd->click();
        QTRY_VERIFY(driver.done());
        QTRY_COMPARE(cuenta(consulta), 1);
        QTRY_COMPARE(copiaSola(p.rutaBase(), {consulta}), QStringList{QStringLiteral("1")});
    }

    // The automatic import removes its source (renamed away into its working file before it is
    // read) only once the commit holding its lines is on disk: right after it stores them, and
    // when it finds a source a stopped run stored.
    void importSourceGoesAfterItsLinesAreOnDisk_data()
    {
        QTest::addColumn<bool>("dejadaPorUnaParada");
        QTest::newRow("stored now") << false;
        QTest::newRow("stored by a stopped run") << true;
    }
    void importSourceGoesAfterItsLinesAreOnDisk()
    {
        QFETCH(bool, dejadaPorUnaParada);
        Plataforma p;
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        const QString fuente =
            p.writeFile(QStringLiteral("entrada.txt"), "612345690;i0\r\n612345691;i1\r\n");
        if (dejadaPorUnaParada) {
            // Its lines and its mark committed, then the process stopped before the removal.
            AsegurarTablasEstado(cnBaseDatos());
            const QFileInfo info(fuente);
            QFile f(fuente);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString huella =
                QString::number(info.size()) + QLatin1Char(':') +
                QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char(':') +
                QString::fromLatin1(
                    QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex());
            db::Transaction t(cnBaseDatos());
            for (const char *texto : {"i0", "i1"})
                p.encolar(1, QStringLiteral("612345690"), QLatin1String(texto));
            Entorno::exec(QStringLiteral("insert into Importaciones (Copia, Origen, Huella, "
                                         "Registro) values ('Import_261213104400.txt', ?, ?, "
                                         "'2026-12-13 10:44:00')"),
                          {info.absoluteFilePath(), huella});
            t.commit();
        }
        Sincronizaciones s([&] {
            const bool fuenteOCopia =
                QFileInfo::exists(fuente) ||
                !QDir(p.dir.path()).entryList({QStringLiteral("Import_*")}, QDir::Files).isEmpty();
            return std::pair(fuenteOCopia,
                             cuenta(QStringLiteral("select count(*) from envios")) == 2);
        });
        importacionEntera(fuente, false, true, QStringLiteral("-1"), false);
        QVERIFY(!QFileInfo::exists(fuente));
        QCOMPARE(cuenta(QStringLiteral("select count(*) from envios")), 2);
        QVERIFY(s.antesDeBorrar());
    }

    // A kept reply's file goes only once the commit that applied it is on disk: applied right
    // after its post, applied at the next cycle after the database refused it, or found again
    // after it was applied.
    void keptReplyGoesAfterItsCommitIsOnDisk_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::newRow("applied after its post") << "enviada";
        QTest::newRow("applied at the next cycle") << "rechazada";
        QTest::newRow("found again, applied already") << "aplicada";
    }
    void keptReplyGoesAfterItsCommitIsOnDisk()
    {
        QFETCH(QString, caso);
        Plataforma p;
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        for (int i = 0; i < 3; ++i)
            p.encolar(1, QStringLiteral("61234567%1").arg(i), QStringLiteral("m%1").arg(i));
        const QString guardada = p.rutaBase() + QStringLiteral("-pendiente");
        QByteArray bytes;
        if (caso != QLatin1String("enviada")) {
            Entorno::exec(QStringLiteral("create trigger falla before insert on HEnvios begin "
                                         "select raise(abort, 'disco lleno'); end"));
            cicloEntero();
            QFile f(guardada);
            QVERIFY(f.open(QIODevice::ReadOnly));
            bytes = f.readAll();
            Entorno::exec(QStringLiteral("drop trigger falla"));
        }
        if (caso == QLatin1String("aplicada")) {
            cicloEntero();
            QVERIFY(!QFileInfo::exists(guardada));
            p.writeFile(QFileInfo(guardada).fileName(), bytes);
        }
        Sincronizaciones s([&] {
            return std::pair(QFileInfo::exists(guardada),
                             cuenta(QStringLiteral("select count(*) from HEnvios")) == 3);
        });
        cicloEntero();
        QCOMPARE(p.sim.messages().size(), 3);
        QCOMPARE(cuenta(QStringLiteral("select count(*) from HEnvios")), 3);
        QVERIFY(!QFileInfo::exists(guardada));
        QVERIFY(s.antesDeBorrar());
    }
};

CVM_TEST_MAIN(tst_base_sola)
#include "tst_base_sola.moc"
