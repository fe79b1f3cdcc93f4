// After an account is added, the access password set, a batch sent and a list published (with
// the debug lines on), no password, no key and no request Hash is anywhere in the clear: not in the
// database nor its journal, not in the settings folder, not in the log panel. The key file of a
// database only its owner may write, and the settings file, are the user's only.
#include "../support/EntornoBase.h"
#include "support/PlatformSim.h"

#include "accounts/mdoCanales.h"
#include "addressbook/Publicacion.h"
#include "runtime/Forms.h"
#include "sending/mdoSendQuadrel.h"
#include "shell/Secrets.h"
#include "shell/ui/frmOpciones.h"
#include "support/Ciclo.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QDirIterator>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

namespace {

const QString kClaveCuenta = QStringLiteral("Cl4ve-de-Cuenta!");
const QString kClaveAcceso = QStringLiteral("Acceso#Secreto9");

// Every form a text may take on disk or on the wire: UTF-8, UTF-16, Latin-1, the requests' hex.
QList<QByteArray> formas(const QString &secreto)
{
    QByteArray hex;
    for (QChar c : secreto)
        hex += QByteArray::number(c.unicode() & 0xFF, 16).rightJustified(2, '0').toUpper();
    return {secreto.toUtf8(),
            QByteArray(reinterpret_cast<const char *>(secreto.utf16()), secreto.size() * 2),
            secreto.toLatin1(), hex, hex.toLower()};
}

QByteArray leer(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class tst_secretos final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanupTestCase()
    {
        for (QWidget *w : runtime::Forms::loaded())
            delete w;
        QApplication::processEvents();
    }

    void nothingSecretInTheClear()
    {
        EntornoBase e(QDateTime::currentDateTime());
        e.copiarBase(QStringLiteral(CVM_BINARY_DIR "/bin/mensajes.mdb"));
        automation::registry::add(QStringLiteral("cvXMLSend.XMLSendClass"),
                                  QStringLiteral(CVM_XMLSEND_LIBRARY));
        cvm::test::PlatformSim sim(
            {cvm::test::SimAccount::named(QStringLiteral("ana"), kClaveCuenta, 1000)});
        QVERIFY2(sim.isRunning(), qPrintable(sim.errorString()));
        runtime::Settings::set(QStringLiteral("Tr"), QStringLiteral("Debug"),
                               QStringLiteral("QTWVB"));

        // The account, as the editor adds it, checked on the platform.
        Canales::DatosEditor cuenta;
        cuenta.nombre = QStringLiteral("Principal");
        cuenta.usuario = QStringLiteral("ana");
        cuenta.clave = kClaveCuenta;
        // With its scheme, as the list publication takes the host exactly as stored.
        cuenta.host = sim.url();
        Canales::InsertarDesdeEditor(1, cuenta, QStringLiteral("0"));
        Canales::HacerPrincipal(1);
        QVERIFY(saldoEntero(SendAutCuenta(1)).toInt() > 0);

        // The access password, through the options.
        auto *opciones = runtime::Forms::get<frmOpciones>();
        opciones->txtpwdcontactos->setText(kClaveAcceso);
        opciones->txtpwdcontactos2->setText(kClaveAcceso);
        e.dialogs.queueAnswer(runtime::Answer::OK);
        QVERIFY(opciones->msGuardarOpciones());
        runtime::Forms::unload<frmOpciones>();

        // A batch.
        for (int i = 0; i < 3; ++i)
            EntornoBase::exec(
                QStringLiteral("insert into envios (Registro, Canal, Abonado, "
                               "Mensaje, intento) values (?, 1, ?, 'Hola', 2)"),
                {QDateTime::currentDateTime(), QStringLiteral("003461234567%1").arg(i)});
        loteEntero(1);
        QCOMPARE(EntornoBase::scalar(QStringLiteral("select count(*) from HEnvios")).toInt(), 3);

        // A list, published.
        EntornoBase::exec(QStringLiteral("insert into Grupos values (5, 'Clientes')"));
        EntornoBase::exec(QStringLiteral("insert into Abonados values ('0034600000001', 'Ana', "
                                         "'', 1)"));
        EntornoBase::exec(QStringLiteral("insert into AboGrup values ('0034600000001', 5)"));
        const int antes = sim.messageRequests().size();
        const std::optional<publicacion::Resultado> publicada = publicacionEntera(
            publicacion::Publicar(cnBaseDatos(), publicacion::LeerCuenta(cnBaseDatos(), 1), 5,
                                  QStringLiteral("Clientes"), false));
        QVERIFY(publicada && publicada->aceptada);
        QCOMPARE(sim.messageRequests().size(), antes + 1);
        QVERIFY(sim.messageRequests().last().body.contains("SyncLista"));

        // What must not show anywhere: the passwords, the key, every Hash that went out.
        QMap<QString, QList<QByteArray>> secretos;
        secretos.insert(QStringLiteral("account password"), formas(kClaveCuenta));
        secretos.insert(QStringLiteral("access password"), formas(kClaveAcceso));
        const QByteArray clave = leer(Secrets::keyFilePath(e.rutaBase()));
        QCOMPARE(clave.size(), 32);
        secretos.insert(QStringLiteral("key"),
                        {clave, clave.toHex(), clave.toHex().toUpper(), clave.toBase64()});
        static const QRegularExpression hashes(QStringLiteral("<Hash>([^<]+)</Hash>"));
        QStringList enviados;
        for (const cvm::test::SimRequest &r : sim.messageRequests()) {
            auto it = hashes.globalMatch(QString::fromLatin1(r.body));
            while (it.hasNext())
                enviados << it.next().captured(1);
        }
        QVERIFY(enviados.size() >= 3);
        for (const QString &h : enviados)
            secretos[QStringLiteral("request Hash")] << h.toLatin1() << h.toUpper().toLatin1();

        // Where they must not be.
        QMap<QString, QByteArray> lugares;
        for (const char *sufijo : {"", "-wal", "-journal", "-shm"})
            lugares.insert(QStringLiteral("mensajes.mdb") + QLatin1String(sufijo),
                           leer(e.rutaBase() + QLatin1String(sufijo)));
        QDirIterator files(runtime::Settings::folder(), QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            lugares.insert(QStringLiteral("settings: ") + QFileInfo(path).fileName(), leer(path));
        }
        QVERIFY(lugares.value(QStringLiteral("settings: Corvane Dadovezo SMS.ini")).size() > 0);
        lugares.insert(QStringLiteral("log panel"),
                       logModel().lines().join(QLatin1Char('\n')).toUtf8());
        // The debug lines still show the request, with its Hash masked.
        QVERIFY(lugares.value(QStringLiteral("log panel")).contains("<Hash>********</Hash>"));

        for (auto lugar = lugares.cbegin(); lugar != lugares.cend(); ++lugar) {
            for (auto secreto = secretos.cbegin(); secreto != secretos.cend(); ++secreto) {
                for (const QByteArray &forma : *secreto)
                    QVERIFY2(!lugar->contains(forma),
                             qPrintable(secreto.key() + QStringLiteral(" in ") + lugar.key()));
            }
        }

        // The key file of a database only its owner may write, and the settings file: read and
        // write for their owner, nothing for others.
        const QFile::Permissions otros = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                         QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        for (const QString &path :
             {Secrets::keyFilePath(e.rutaBase()), runtime::Settings::filePath()}) {
            QVERIFY2((QFile::permissions(path) & otros) == 0, qPrintable(path));
            QVERIFY(QFile::permissions(path) & QFile::ReadOwner);
        }
    }
};

CVM_TEST_MAIN(tst_secretos)
#include "tst_secretos.moc"
