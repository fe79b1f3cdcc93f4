#include "scheduler/ui/frmEmergencias.h"

#include "controls/ListaVista.h"
#include "controls/MarcoHijo.h"
#include "runtime/Dialogs.h"
#include "runtime/Forms.h"
#include "runtime/Twips.h"
#include "scheduler/EncoladoProgramados.h"
#include "scheduler/ui/ListaProgramados.h"
#include "scheduler/ui/frmNewMenAuto2.h"
#include "shell/AppEvents.h"
#include "shell/mdoMain.h"
#include "shell/ui/ImageLists.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

frmEmergencias::frmEmergencias(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmEmergencias"));
    setWindowTitle(QStringLiteral("Selección de Dadovezo Programados para envío inmediato"));
    setWindowIcon(ImageLists::imageList4(17));

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setHeaderLabels({QStringLiteral("Descripción"), QStringLiteral("Nº de Dadovezo"),
                                QStringLiteral("Programado"), QStringLiteral("Ultimo envío")});
    ListView1->setToolTip(QStringLiteral("Doble Click para ver Detalles"));
    prepararLista(ListView1);
    ListView1->setSortingEnabled(false);
    ListView1->header()->resizeSection(0, runtime::Twips::toPixels(3200));
    ListView1->header()->resizeSection(1, runtime::Twips::toPixels(1300));
    ListView1->header()->resizeSection(2, runtime::Twips::toPixels(2000));
    cmdEnviar = new QPushButton(QStringLiteral("&Enviar"), this);
    cmdEnviar->setObjectName(QStringLiteral("cmdEnviar"));
    cmdClose = new QPushButton(QStringLiteral("&Cancelar"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));

    auto *botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(cmdEnviar);
    botones->addWidget(cmdClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ListView1);
    layout->addLayout(botones);
    resize(sizeHint());

    connect(cmdEnviar, &QPushButton::clicked, this, [this] { cmdEnviar_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { cerrar(); });
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { ListView1_DblClick(); });

    msCargarLista();
    m_sinDatos = m_lineas.isEmpty();
    // Another database opened, or the sends changed: the list shows what is there.
    seguirProgramados(this, [this] { msCargarLista(); });
}

void frmEmergencias::msCargarLista()
{
    llenarProgramados(ListView1, m_lineas);
}

void frmEmergencias::cerrar()
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

void frmEmergencias::cmdEnviar_Click()
{
    // One press, one send: a second click let through while the send is queued finds the button
    // shut and the send under way.
    if (m_enviando)
        return;
    // The line may show a send another program deleted, or whose number it gave again: that
    // one is not queued.
    const std::optional<programados::Linea> linea = programadoVigente(this, ListView1, m_lineas);
    if (!linea)
        return;
    m_enviando = true;
    cmdEnviar->setEnabled(false);
    // A send of many recipients takes longer than the windows may wait: it is queued by a job,
    // and this window stays until it is over.
    const QString nombre = linea->nombre;
    EncoladoProgramados *job = EncoladoProgramados::enviarAhora(cnBaseDatos(), linea->codigo, this);
    connect(job, &EncoladoProgramados::finished, this, [this, job, nombre] {
        if (!job->fallo().isEmpty() && job->aMedias()) {
            // What was begun is finished by the next due-run pass: another press would send
            // its first recipients twice.
            msLog(QStringLiteral("No se pudo terminar de enviar el Envío Múltiple '") + nombre +
                  QStringLiteral("' (") + job->fallo() +
                  QStringLiteral("): el resto se encolará en la próxima pasada."));
            return cerrar();
        }
        if (!job->fallo().isEmpty()) {
            // Nothing of the send went in; the window stays open for another try.
            msLog(QStringLiteral("No se pudo enviar el Envío Múltiple '") + nombre +
                  QStringLiteral("': ") + job->fallo());
            m_enviando = false;
            cmdEnviar->setEnabled(true);
            return;
        }
        if (job->sinMensajes()) {
            runtime::MsgBox(
                QStringLiteral("ATENCIÓN, no existen Dadovezo asignados a este mensaje programado"),
                runtime::Icon::Critical, runtime::Buttons::OK, {}, 1, this);
        } else {
            runtime::Forms::run(QStringLiteral("frmEnvio.Show"));
            runtime::Forms::run(QStringLiteral("frmEnvio.msActualizaLista"));
        }
        cerrar();
    });
    job->start();
}

void frmEmergencias::ListView1_DblClick()
{
    const std::optional<programados::Linea> linea = programadoVigente(this, ListView1, m_lineas);
    if (!linea)
        return;
    frmNewMenAuto2 editor(window());
    editor.setCodigo(linea->codigo);
    editor.exec();
    msCargarLista();
}

void frmEmergencias::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    seguirMarco(this, [this] { centrarMarco(this); });
}

QSize frmEmergencias::sizeHint() const
{
    return runtime::Twips::toPixels(QSize(8955, 4800));
}

namespace {
const bool registrado =
    runtime::Forms::registerAction(QStringLiteral("frmEmergencias.Show"), [](const QVariantList &) {
        frmEmergencias *form = runtime::Forms::get<frmEmergencias>();
        if (form->sinDatos()) {
            runtime::MsgBox(QStringLiteral("No existen Dadovezo Programados"),
                            runtime::Icon::Critical, runtime::Buttons::OK, {}, 1,
                            QApplication::activeWindow());
            runtime::Forms::unload<frmEmergencias>();
            return QVariant(false);
        }
        runtime::Forms::showChild(form);
        return QVariant(true);
    });
} // namespace
