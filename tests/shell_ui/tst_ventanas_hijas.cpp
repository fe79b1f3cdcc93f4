// Child windows of the main window as the user moves between them with the mouse.
#include "Fixture.h"

#include "controls/crtAutoComplete.h"
#include "sending/ui/frmEnvio.h"
#include "sending/ui/frmHEnvios.h"
#include "support/TestMain.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QSignalSpy>

class tst_ventanas_hijas final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_f = std::make_unique<Fixture>();
        // The send and history windows themselves; what the buttons open stays recorded.
        m_f->grabarSolo({"frmweb.Load", "frmweb.msPosicionar", "frmweb.cargarfondo",
                         "frmTipoRegistro.ShowModal", "clsTareasPendientes.PendientesEnviar",
                         "frmSeleccion.ShowModal", "frmEmergencias.Show"});
        m_main = m_f->showMain();
        QVERIFY(QTest::qWaitForWindowActive(m_main));
        m_main->Timer1->stop();
        Fixture::cuentaEmpresa();
        m_f->calls.clear();
    }
    void cleanup()
    {
        m_f.reset();
        m_main = nullptr;
    }

    // The first click on a send window button after the history window closed acts: the press
    // that brings the send window to the front is not overtaken by its own release, which the
    // window system already holds by then.
    void firstClickAfterAChildWindowCloses_data()
    {
        QTest::addColumn<QString>("boton");
        QTest::addColumn<QString>("abre");
        QTest::newRow("Enviar Mensaje") << QStringLiteral("cmdAñadir") << QString();
        QTest::newRow("Para ...") << QStringLiteral("cmdAbonados")
                                  << QStringLiteral("frmSeleccion.ShowModal");
        QTest::newRow("Mensaje Programado")
            << QStringLiteral("cmdEnvMult") << QStringLiteral("frmEmergencias.Show");
    }
    void firstClickAfterAChildWindowCloses()
    {
        QFETCH(QString, boton);
        QFETCH(QString, abre);
        runtime::Forms::run(QStringLiteral("frmEnvio.Show"));
        frmEnvio *envio = runtime::Forms::find<frmEnvio>();
        QVERIFY(envio);
        envio->Timer1->stop();
        envio->txtDestinos->setText(QStringLiteral("612345678"));
        envio->crtAutoComplete1->setTexto(QStringLiteral("612345678"));
        envio->txtMensaje->setPlainText(QStringLiteral("hola"));

        runtime::Forms::run(QStringLiteral("frmHEnvios.Show"));
        frmHEnvios *historico = runtime::Forms::find<frmHEnvios>();
        QVERIFY(historico);
        QVERIFY(QTest::qWaitForWindowExposed(historico));
        QTest::mouseClick(historico->cmdClose, Qt::LeftButton);
        QTRY_VERIFY(!runtime::Forms::isLoaded<frmHEnvios>());

        auto *b = envio->findChild<QPushButton *>(boton);
        QVERIFY(b);
        QSignalSpy clics(b, &QPushButton::clicked);
        QTimer::singleShot(0, b, [b] { QTest::mouseRelease(b, Qt::LeftButton); });
        QTest::mousePress(b, Qt::LeftButton);
        QTRY_COMPARE(clics.size(), 1);
        if (abre.isEmpty()) {
            QCOMPARE(cnBaseDatos()
                         .scalar(QStringLiteral("select count(*) from envios where Mensaje='hola'"))
                         .toInt(),
                     1);
        } else {
            QCOMPARE(m_f->calls, QStringList{abre});
        }
    }

private:
    std::unique_ptr<Fixture> m_f;
    mdiMain *m_main = nullptr;
};

CVM_TEST_MAIN(tst_ventanas_hijas)
#include "tst_ventanas_hijas.moc"
