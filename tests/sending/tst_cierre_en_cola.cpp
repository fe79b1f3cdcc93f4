// The windows' own work lets no other event in: a close box pressed while a window is resized,
// ticks, opens or queues a message under a routine waits in the queue. The event loop takes it
// once that work and the routine are over, and the program closes then; it is never handled
// inside the work, where its refusal box would open in the middle of the routine. A line the
// routine logs meanwhile is chosen in the log panel as it comes.
#include "Plataforma.h"
#include "Principal.h"

#include "accounts/ui/frmCanales.h"
#include "accounts/ui/frmWinfo.h"
#include "accounts/ui/frmweb.h"
#include "addressbook/ui/frmAbonados.h"
#include "addressbook/ui/frmGrupos.h"
#include "controls/crtAutoComplete.h"
#include "runtime/Forms.h"
#include "sending/ui/frmEnvio.h"
#include "sending/ui/frmMenPro.h"
#include "shell/LogModel.h"
#include "shell/Rutinas.h"
#include "shell/ui/VistaLog.h"
#include "shell/ui/frmLog.h"
#include "shell/ui/mdiMain.h"
#include "support/TestMain.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <functional>

namespace {

// What the window system queues when the user presses the main window's close box.
void pulsarCajaCerrar(mdiMain *main)
{
    QCoreApplication::postEvent(main->windowHandle(), new QCloseEvent);
}

void tic(QTimer *timer)
{
    QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
}

frmEnvio *envio()
{
    return runtime::Forms::find<frmEnvio>();
}

struct Trabajo
{
    const char *nombre;
    // What the database needs for it, before the routine starts.
    std::function<void()> preparar;
    // The work, run while the routine runs, and what it is for, checked right after it.
    std::function<void(mdiMain *)> hacer;
    std::function<void(mdiMain *)> comprobar;
};

template <class Ventana> std::function<void(mdiMain *)> abierta()
{
    return [](mdiMain *) { QVERIFY(runtime::Forms::find<Ventana>()); };
}

// Is the panel docked along the bottom of the area at its whole width?
bool panelAcoplado(mdiMain *main)
{
    auto *marco = qobject_cast<QMdiSubWindow *>(runtime::Forms::find<frmLog>()->parentWidget());
    const QSize area = main->mdiArea()->viewport()->size();
    return marco && marco->geometry().bottom() == area.height() - 1 &&
           marco->width() == area.width();
}

QList<Trabajo> trabajos()
{
    auto nada = [] {};
    auto sinMas = [](mdiMain *) {};
    auto abrir = [](const char *ventana) {
        return [ventana](mdiMain *) { runtime::Forms::run(QLatin1String(ventana)); };
    };
    return {
        {"main window resized", nada,
         [](mdiMain *main) {
             main->resize(main->size() + QSize(60, 40));
             // The panel follows the new size at once.
             QVERIFY(panelAcoplado(main));
         },
         sinMas},
        {"log panel's tick", nada, [](mdiMain *) { tic(runtime::Forms::find<frmLog>()->Timer1); },
         sinMas},
        {"log panel docked", nada,
         [](mdiMain *main) {
             runtime::Forms::run(QStringLiteral("frmLog.msPosicionar"));
             QVERIFY(panelAcoplado(main));
         },
         sinMas},
        {"send window's tick",
         [] { Plataforma::encolar(1, QStringLiteral("612345670"), QStringLiteral("nuevo")); },
         [](mdiMain *) { tic(envio()->Timer1); },
         // The outbox as the tick found it.
         [](mdiMain *) { QCOMPARE(envio()->cuentaRecordada(), 1); }},
        {"send window queues a message", nada,
         [](mdiMain *) {
             envio()->crtAutoComplete1->setTexto(QStringLiteral("612345670"));
             envio()->txtMensaje->setPlainText(QStringLiteral("escrito"));
             envio()->cmdAnadir->click();
         },
         [](mdiMain *) {
             QCOMPARE(Plataforma::scalar(
                          QStringLiteral("select count(*) from envios where Mensaje = 'escrito'"))
                          .toInt(),
                      1);
         }},
        {"page window's background", nada, abrir("frmweb.cargarfondo"), abierta<frmweb>()},
        {"contacts window opens", nada, abrir("frmAbonados.Show"), abierta<frmAbonados>()},
        {"lists window opens", nada, abrir("frmGrupos.Show"), abierta<frmGrupos>()},
        {"accounts window opens", nada, abrir("frmCanales.Show"), abierta<frmCanales>()},
        {"predefined texts window opens", nada, abrir("frmMenPro.Show"), abierta<frmMenPro>()},
        {"about window made", nada, [](mdiMain *) { runtime::Forms::get<frmWinfo>(); },
         abierta<frmWinfo>()},
    };
}

} // namespace

class tst_cierre_en_cola final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanupTestCase() { borrarVentanas(); }

    void aCloseWaitsForTheWindowsWork_data()
    {
        QTest::addColumn<int>("trabajo");
        const QList<Trabajo> lista = trabajos();
        for (int i = 0; i < lista.size(); ++i)
            QTest::newRow(lista[i].nombre) << i;
    }

    void aCloseWaitsForTheWindowsWork()
    {
        QFETCH(int, trabajo);
        const Trabajo caso = trabajos().at(trabajo);
        Plataforma p;
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        QList<int> salidas;
        mdiMain::setSalida([&salidas](int code) { salidas << code; });
        const auto fin = qScopeGuard([] {
            borrarVentanas();
            mdiMain::setSalida({});
        });
        QPointer<mdiMain> main = runtime::Forms::get<mdiMain>();
        mostrarParada(main);
        runtime::Forms::run(QStringLiteral("frmEnvio.Show"));
        QVERIFY(envio());
        envio()->Timer1->stop();
        caso.preparar();
        QApplication::processEvents();

        QStringList cajasDurante;
        {
            RutinaEnCurso rutina(Rutina::Importacion);
            pulsarCajaCerrar(main);
            caso.hacer(main);
            cajasDurante = p.dialogs.texts();
            QVERIFY(salidas.isEmpty());
            QVERIFY(cnBaseDatos().isOpen());
            caso.comprobar(main);
            // A line the routine logs is chosen in the panel as it comes.
            logModel().append(QStringLiteral("de la rutina"));
            QCOMPARE(runtime::Forms::find<frmLog>()->List1->currentIndex().data().toString(),
                     QStringLiteral("de la rutina"));
        }
        QVERIFY2(cajasDurante.isEmpty(), qPrintable(cajasDurante.join(QStringLiteral(" | "))));
        // The close came to the event loop after the routine: the program ends, saying nothing.
        QTRY_COMPARE(salidas, QList<int>{0});
        QVERIFY2(p.dialogs.texts().isEmpty(),
                 qPrintable(p.dialogs.texts().join(QStringLiteral(" | "))));
    }
};

CVM_TEST_MAIN(tst_cierre_en_cola)
#include "tst_cierre_en_cola.moc"
