/*
 * Lists the programmed sends and lets the user add, edit and delete them through the modal
 * frmNewMenAuto2 editor. msCargarLista refills ListView1 through llenarProgramados, which is
 * handed both the tree and m_lineas, and programadoSeleccionado and programadoVigente read the
 * chosen line from that same pair. Every button action ends with a reload, and seguirProgramados
 * reloads again whenever another part of the program reports a change. The window is reached
 * through the registered action frmMenAuto.Show.
 */
#include "scheduler/ui/frmMenAuto.h"

#include "controls/ListaVista.h"
#include "controls/MarcoHijo.h"
#include "controls/ShowHeaderIcon.h"
#include "runtime/Dialogs.h"
#include "runtime/Forms.h"
#include "runtime/Twips.h"
#include "scheduler/ui/ListaProgramados.h"
#include "scheduler/ui/frmNewMenAuto2.h"
#include "shell/AppEvents.h"
#include "shell/mdoMain.h"
#include "shell/ui/ImageLists.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

frmMenAuto::frmMenAuto(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmMenAuto"));
    setWindowTitle(QStringLiteral("Dadovezo Programados"));
    setWindowIcon(ImageLists::imageList4(17));

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setHeaderLabels({QStringLiteral("Nombre"), QStringLiteral("Nº Men."),
                                QStringLiteral("Programado"), QStringLiteral("Último envío")});
    prepararLista(ListView1);
    ListView1->setSortingEnabled(false);
    ListView1->header()->resizeSection(0, runtime::Twips::toPixels(3200));
    ListView1->header()->resizeSection(1, runtime::Twips::toPixels(900));
    ListView1->header()->resizeSection(2, runtime::Twips::toPixels(2000));
    cmdAdd = new QPushButton(QStringLiteral("Ag&regar"), this);
    cmdAdd->setObjectName(QStringLiteral("cmdAdd"));
    cmdEdit = new QPushButton(QStringLiteral("&Editar"), this);
    cmdEdit->setObjectName(QStringLiteral("cmdEdit"));
    cmdDelete = new QPushButton(QStringLiteral("E&liminar"), this);
    cmdDelete->setObjectName(QStringLiteral("cmdDelete"));
    cmdClose = new QPushButton(QStringLiteral("&Cerrar"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));

    auto *botones = new QHBoxLayout;
    botones->addWidget(cmdAdd);
    botones->addWidget(cmdEdit);
    botones->addWidget(cmdDelete);
    botones->addStretch();
    botones->addWidget(cmdClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ListView1);
    layout->addLayout(botones);
    resize(sizeHint());

    connect(cmdAdd, &QPushButton::clicked, this, [this] { cmdAdd_Click(); });
    connect(cmdEdit, &QPushButton::clicked, this, [this] { cmdEdit_Click(); });
    // A double-click on empty space finds no selected send and opens nothing. Otherwise it takes
    // the same path as the Editar button, reload included.
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (programadoSeleccionado(ListView1, m_lineas))
            cmdEdit_Click();
    });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { cmdDelete_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
            sub->close();
        else
            close();
    });
    // The sort direction lives in m_orden between clicks, so each click on a header is handed the
    // previous direction.
    connect(ListView1->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { ListView1_ColumnClick(column); });

    msCargarLista();
    // Another database opened, or the sends changed: the list shows what is there.
    seguirProgramados(this, [this] { msCargarLista(); });
    // The arrow says ascending on the first column; the lines stay in number order until the
    // first header click.
    ShowHeaderIcon(ListView1->model(), 0, 0, true);
}

void frmMenAuto::msCargarLista()
{
    llenarProgramados(ListView1, m_lineas);
}

void frmMenAuto::cmdAdd_Click()
{
    qint32 codigo = 0;
    // When the next code cannot be read, no editor opens and no message is shown.
    try {
        codigo = programados::SiguienteCodigo(cnBaseDatos());
    } catch (const db::Error &) {
        return;
    }
    // Every opening loads the editor afresh, as a new send needs it.
    frmNewMenAuto2 editor(window());
    editor.setCodigo(codigo);
    // The default name carries the new code: code 12 gives "Envío Múltiple nº 12", which the user
    // may change in the editor.
    editor.txtNombre->setText(QStringLiteral("Envío Múltiple nº ") + QString::number(codigo));
    editor.exec();
    // The list is reloaded whether the editor was accepted or cancelled, since recipients are
    // written while it is still open.
    msCargarLista();
}

void frmMenAuto::cmdEdit_Click()
{
    // No line comes back when the selection no longer matches a current send, and a line with an
    // empty name is not edited. The reload below runs in both cases and shows what the database
    // holds.
    const std::optional<programados::Linea> linea = programadoVigente(this, ListView1, m_lineas);
    if (linea && !linea->nombre.isEmpty()) {
        frmNewMenAuto2 editor(window());
        editor.setCodigo(linea->codigo);
        editor.exec();
    }
    msCargarLista();
}

void frmMenAuto::cmdDelete_Click()
{
    const std::optional<programados::Linea> linea = programadoVigente(this, ListView1, m_lineas);
    if (!linea || linea->nombre.isEmpty())
        return;
    // The send's name goes on its own line under the question.
    if (runtime::MsgBox(QStringLiteral("Esta seguro que desea eliminar este Envío Múltiple ?") +
                            QStringLiteral("\r\n") + linea->nombre,
                        runtime::Icon::Question, runtime::Buttons::YesNo, {}, 1,
                        this) != runtime::Answer::Yes)
        return;
    try {
        programados::Eliminar(cnBaseDatos(), linea->codigo);
    } catch (const db::Error &e) {
        msLog(QStringLiteral("No se pudo eliminar el Envío Múltiple '") + linea->nombre +
              QStringLiteral("': ") + e.description());
    }
    msCargarLista();
    // This tells other windows, frmEmergencias among them, to reload their lists as well.
    Q_EMIT AppEvents::instance().programadosChanged();
}

void frmMenAuto::ListView1_ColumnClick(int column)
{
    ordenarPorColumna(ListView1, column, m_orden);
}

void frmMenAuto::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    seguirMarco(this, [this] { centrarMarco(this); });
}

QSize frmMenAuto::sizeHint() const
{
    // 8955 by 5400 twips, converted to pixels, gives the window its starting size.
    return runtime::Twips::toPixels(QSize(8955, 5400));
}

namespace {
const bool registrado =
    runtime::Forms::registerAction(QStringLiteral("frmMenAuto.Show"), [](const QVariantList &) {
        // Unlike frmEmergencias.Show, this action shows the window even when there are no sends,
        // and it returns an empty QVariant.
        runtime::Forms::showChild(runtime::Forms::get<frmMenAuto>());
        return QVariant();
    });
} // namespace
