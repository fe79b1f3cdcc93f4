/*
 * Window for the predefined texts. The constructor builds the list and its buttons, reads the
 * table into m_filas through requery and shows it with msCargarLista, and repeats both whenever
 * another database is opened. Add, edit and delete ask for input through pedirTexto or a
 * confirmation box, write through the predefinidos functions on the shared connection, then read
 * the table again and refill the list. Edit and delete find the chosen row by the number each line
 * keeps in its user data, and send along the text last read; a false answer is reported through
 * filaAusente. Header clicks sort through ordenarPorColumna, with the direction kept in s_orden.
 */
#include "sending/ui/frmMenPro.h"

#include "controls/ListaItem.h"
#include "controls/ListaVista.h"
#include "controls/MarcoHijo.h"
#include "controls/ShowHeaderIcon.h"
#include "runtime/Dialogs.h"
#include "runtime/Forms.h"
#include "runtime/Twips.h"
#include "sending/Caracteres.h"
#include "sending/PlatformService.h"
#include "sending/Predefinidos.h"
#include "shell/AppEvents.h"
#include "shell/mdoMain.h"
#include "shell/ui/ImageLists.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// The sort direction lives for the program's run: 0 unset, 1 on (descending), 2 off.
int s_orden = 0;

// A text holding a character no message can carry is refused with a word, and the box asks
// again with what was typed, so that none of it is lost.
std::optional<QString> pedirTexto(runtime::InputBoxRequest peticion, QWidget *padre)
{
    // Loops until the text passes Caracteres::Rechazo or the box is cancelled. A cancel returns
    // the empty optional as it came.
    for (;;) {
        const std::optional<QString> respuesta =
            runtime::Dialogs::instance().inputBox(peticion, padre);
        if (!respuesta)
            return respuesta;
        const std::optional<QString> rechazo =
            Caracteres::Rechazo(QStringLiteral("El texto"), *respuesta);
        if (!rechazo)
            return respuesta;
        runtime::MsgBox(*rechazo, runtime::Icon::Exclamation, runtime::Buttons::OK, {}, 1, padre);
        peticion.defaultText = *respuesta;
    }
}
} // namespace

frmMenPro::frmMenPro(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmMenPro"));
    setWindowTitle(QStringLiteral("Dadovezo Predefinidos"));
    setWindowIcon(ImageLists::imageList4(18));

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setColumnCount(1);
    ListView1->setHeaderLabels({QStringLiteral("Texto del Mensaje Predefinido")});
    prepararLista(ListView1);
    ListView1->setSortingEnabled(false);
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
    // The window opens at the size sizeHint derives from twips, not at whatever the layout would
    // propose.
    resize(sizeHint());

    connect(cmdAdd, &QPushButton::clicked, this, [this] { cmdAdd_Click(); });
    connect(cmdEdit, &QPushButton::clicked, this, [this] { cmdEdit_Click(); });
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { cmdEdit_Click(); });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { cmdDelete_Click(); });
    // Inside the main window the form sits in a QMdiSubWindow, and closing that wrapper takes the
    // frame away too; shown on its own, the widget closes itself.
    connect(cmdClose, &QPushButton::clicked, this, [this] {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
            sub->close();
        else
            close();
    });
    connect(ListView1->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { ListView1_ColumnClick(column); });

    // The table is read first, since msCargarLista only shows what m_filas already holds.
    requery();
    msCargarLista();
    // Another database opened: its messages are the ones shown.
    connect(&AppEvents::instance(), &AppEvents::databaseReopened, this, [this] {
        requery();
        msCargarLista();
    });
    // The arrow says ascending on the text column; the rows stay in number order until the
    // first header click.
    ShowHeaderIcon(ListView1->model(), 0, 0, true);
}

QString frmMenPro::textoGuardado(const QString &typed)
{
    // Works on a copy, because QString::replace changes its string in place and typed is const.
    // For example, "it's" is stored as "it´s", with the same length, since one QChar replaces one.
    QString t = typed;
    return t.replace(QLatin1Char('\''), QChar(0x00B4));
}

void frmMenPro::requery()
{
    // Clearing first means a read that fails partway leaves only the rows read before the error,
    // never rows from an earlier read.
    m_filas.clear();
    try {
        for (const predefinidos::Texto &t : predefinidos::Leer(cnBaseDatos()))
            m_filas.append({t.mensaje, t.texto});
    } catch (const db::Error &) {
        // The list shows what could be read.
    }
}

void frmMenPro::msCargarLista()
{
    // Every line is rebuilt from m_filas. The row's number goes under Qt::UserRole in column 0,
    // where filaSeleccionada reads it back.
    ListView1->clear();
    for (const Fila &f : m_filas) {
        // Texts need not be unique: the line keeps its own number.
        auto *item = new ListaItem(ListView1, {f.texto});
        item->setData(0, Qt::UserRole, f.mensaje);
    }
    reordenar(ListView1);
}

bool frmMenPro::filaSeleccionada(Fila *fila) const
{
    const QList<QTreeWidgetItem *> elegidos = ListView1->selectedItems();
    if (elegidos.isEmpty())
        return false;
    // Only the first selected line counts. If its number is not among the rows of the last read,
    // the result is false, the same as no selection.
    const qint64 mensaje = elegidos.first()->data(0, Qt::UserRole).toLongLong();
    for (const Fila &f : m_filas) {
        if (f.mensaje == mensaje) {
            *fila = f;
            return true;
        }
    }
    return false;
}

void frmMenPro::filaAusente()
{
    runtime::MsgBox(QStringLiteral("El Mensaje elegido ya no existe o ha cambiado; no se hace "
                                   "nada con él."),
                    runtime::Icon::Exclamation, runtime::Buttons::OK, {}, 1, this);
}

void frmMenPro::cmdAdd_Click()
{
    const std::optional<QString> respuesta =
        pedirTexto({QStringLiteral("Inserte el texto para el nuevo mensaje"),
                    QStringLiteral("Alta de Dadovezo Programados"), QString()},
                   this);
    // A cancel or an empty text adds nothing.
    if (!respuesta || respuesta->isEmpty())
        return;
    // The length is checked on the typed text, before apostrophes are replaced; a text of exactly
    // kCaracteresSms characters passes, and one more is refused.
    if (respuesta->size() > PlatformService::kCaracteresSms) {
        runtime::MsgBox(QStringLiteral("El nombre introducido es demasiado grande"),
                        runtime::Icon::Critical, runtime::Buttons::OK, {}, 1, this);
        return;
    }
    try {
        predefinidos::Agregar(cnBaseDatos(), textoGuardado(*respuesta));
    } catch (const db::Error &) {
        runtime::MsgBox(QStringLiteral("El numero de Mensaje ya existe"), runtime::Icon::Critical,
                        runtime::Buttons::OK, {}, 1, this);
    }
    // The table is read again even after a failed add, so the list shows what the table holds.
    requery();
    msCargarLista();
}

void frmMenPro::cmdEdit_Click()
{
    Fila fila;
    if (!filaSeleccionada(&fila))
        return;
    const std::optional<QString> respuesta =
        pedirTexto({QStringLiteral("Inserte el nuevo texto para el mensaje"),
                    QStringLiteral("Edicion de Dadovezo"), fila.texto},
                   this);
    if (!respuesta || respuesta->isEmpty())
        return;
    if (respuesta->size() > PlatformService::kCaracteresSms) {
        runtime::MsgBox(QStringLiteral("El texto introducido es demasiado grande"),
                        runtime::Icon::Critical, runtime::Buttons::OK, {}, 1, this);
        return;
    }
    try {
        // Cambiar gets the number, the text as last read and the new text. A false answer is
        // reported as a row that is gone or has changed.
        if (!predefinidos::Cambiar(cnBaseDatos(), fila.mensaje, fila.texto,
                                   textoGuardado(*respuesta)))
            filaAusente();
    } catch (const db::Error &) {
        // A failed update leaves the row as it was.
    }
    requery();
    msCargarLista();
}

void frmMenPro::cmdDelete_Click()
{
    Fila fila;
    if (!filaSeleccionada(&fila))
        return;
    // Only an explicit Yes goes on; any other answer leaves the row alone.
    if (runtime::MsgBox(QStringLiteral("Esta a punto de eliminar un Mensaje, esta seguro ?"),
                        runtime::Icon::Exclamation, runtime::Buttons::YesNo, {}, 2,
                        this) != runtime::Answer::Yes)
        return;
    try {
        if (!predefinidos::Eliminar(cnBaseDatos(), fila.mensaje, fila.texto))
            filaAusente();
    } catch (const db::Error &e) {
        // On a database error its description is shown and m_filas is read again before returning.
        runtime::MsgBox(e.description(), runtime::Icon::None, runtime::Buttons::OK, {}, 1, this);
        requery();
        return;
    }
    requery();
    msCargarLista();
}

void frmMenPro::ListView1_ColumnClick(int column)
{
    // Sorting stays on: a refill after a change comes back in this order.
    ordenarPorColumna(ListView1, column, s_orden);
}

void frmMenPro::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    seguirMarco(this, [this] { centrarMarco(this); });
}

QSize frmMenPro::sizeHint() const
{
    // A twip is 1/1440 inch, so at 96 dots per inch these 8400 by 5700 twips come to 560 by 380
    // pixels.
    return runtime::Twips::toPixels(QSize(8400, 5700));
}

namespace {
// Registered during static initialisation, which makes the name frmMenPro.Show runnable through
// runtime::Forms. The action ignores its arguments, shows the instance Forms::get returns as a
// child window and returns an empty QVariant.
const bool registrado =
    runtime::Forms::registerAction(QStringLiteral("frmMenPro.Show"), [](const QVariantList &) {
        runtime::Forms::showChild(runtime::Forms::get<frmMenPro>());
        return QVariant();
    });
} // namespace
