/*
 * Shows the shared log model in a list view that sits in a subwindow of the main window's MDI
 * area, pinned to the bottom edge at full width. The subwindow is created lazily by marco() on the
 * first docking, so nothing appears until the timer's first tick or a call to the
 * "frmLog.msPosicionar" action. After that, acoplar() docks it again every five seconds and each
 * time the subwindow is activated. Each appended log line becomes the current row, and a double
 * click hands that row's text to the line viewer.
 */
#include "shell/ui/frmLog.h"

#include "shell/ui/VistaLog.h"
#include "shell/ui/frmShowLineLog.h"
#include "shell/ui/mdiMain.h"

#include "runtime/Forms.h"
#include "runtime/Twips.h"
#include "shell/LogModel.h"
#include "shell/mdoMain.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

frmLog::frmLog(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmLog"));
    setWindowTitle(QStringLiteral("Eventos de la aplicación"));
    List1 = new VistaLog(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    List1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List1->setModel(&logModel());
    // Each appended row becomes current, so the view follows the newest line.
    connect(&logModel(), &LogModel::lineAppended, this, &frmLog::lineaAgregada);
    connect(List1, &VistaLog::doubleClicked, this, &frmLog::List1_DblClick);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(5000);
    connect(Timer1, &QTimer::timeout, this, &frmLog::acoplar);
    Timer1->start();
    // Only the client height is set here; the frame height is added once the subwindow exists.
    resize(width(), alturaCliente());
}

int frmLog::alturaCliente()
{
    return runtime::Twips::toPixels(840);
}

QMdiSubWindow *frmLog::marco()
{
    if (m_marco)
        return m_marco;
    mdiMain *main = runtime::Forms::find<mdiMain>();
    // With no main window yet, the caller skips docking and the next timer tick tries again.
    if (!main)
        return nullptr;
    // A docked panel: it keeps its title, but offers no way to close, shrink or grow it.
    m_marco = main->mdiArea()->addSubWindow(this, Qt::SubWindow | Qt::CustomizeWindowHint |
                                                      Qt::WindowTitleHint);
    m_marco->setObjectName(QStringLiteral("frmLogMarco"));
    m_marco->setAttribute(Qt::WA_DeleteOnClose);
    // Lets activation of the subwindow trigger a new docking.
    m_marco->installEventFilter(this);
    m_marco->show();
    return m_marco;
}

int frmLog::alturaPanel() const
{
    if (!m_marco)
        return alturaCliente();
    // The frame's share is outer height minus client height. For example, a 150-pixel subwindow
    // around a 120-pixel widget gives client height plus 30.
    return alturaCliente() + (m_marco->height() - height());
}

void frmLog::acoplar()
{
    QMdiSubWindow *sub = marco();
    if (!sub)
        return;
    const QSize area = sub->mdiArea()->viewport()->size();
    const int frameHeight = sub->height() - height();
    const int panel = alturaCliente() + frameHeight;
    // The top is placed so the bottom edge meets the viewport's. For a 600-pixel viewport and a
    // 150-pixel panel, the top sits at 450.
    sub->setGeometry(runtime::Twips::toPixels(1), area.height() - panel, area.width(), panel);
}

void frmLog::msPosicionar()
{
    acoplar();
}

bool frmLog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_marco && event->type() == QEvent::WindowActivate)
        acoplar();
    // The event is only observed and still reaches the subwindow.
    return QWidget::eventFilter(watched, event);
}

void frmLog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int margin = runtime::Twips::toPixels(5);
    const int shrink = runtime::Twips::toPixels(10);
    // Below the combined margins, the list's width or height would go negative.
    if (width() < shrink || height() < shrink)
        return;
    List1->setGeometry(margin, margin, width() - shrink, height() - shrink);
}

void frmLog::lineaAgregada(int row)
{
    List1->setCurrentIndex(logModel().index(row, 0));
}

void frmLog::List1_DblClick(const QModelIndex &)
{
    auto *viewer = runtime::Forms::get<frmShowLineLog>();
    const QModelIndex current = List1->currentIndex();
    // Uses the current row rather than the clicked index, and sends an empty string when no row is
    // current.
    viewer->mostrarLinea(current.isValid() ? current.data().toString() : QString());
}

namespace {
// The msPosicionar action uses get without a null check, while Height uses find and answers with
// an empty QVariant when no panel exists.
const bool registered =
    runtime::Forms::registerAction(QStringLiteral("frmLog.msPosicionar"),
                                   [](const QVariantList &) {
                                       runtime::Forms::get<frmLog>()->msPosicionar();
                                       return QVariant();
                                   }) &&
    // The page window leaves this much of the client area free above the bottom edge.
    runtime::Forms::registerAction(QStringLiteral("frmLog.Height"), [](const QVariantList &) {
        frmLog *panel = runtime::Forms::find<frmLog>();
        return panel ? QVariant(panel->alturaPanel()) : QVariant();
    });
} // namespace
