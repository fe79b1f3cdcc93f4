#include "accounts/ui/frmweb.h"

#include "accounts/mdoCanales.h"
#include "accounts/ui/PaginaWeb.h"
#include "runtime/Forms.h"
#include "runtime/Twips.h"
#include "sending/PlatformService.h"
#include "shell/AppEvents.h"
#include "shell/mdoMain.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QPainter>

namespace {

QMainWindow *ventanaPrincipal()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("mdiMain"))
            return qobject_cast<QMainWindow *>(w);
    }
    return nullptr;
}

// The log panel's height when it lies inside the client area; a panel docked outside it
// (a dock widget) already leaves the area free.
int alturaLog(QWidget *areaCliente)
{
    const QVariant asked = runtime::Forms::run(QStringLiteral("frmLog.Height"));
    if (asked.isValid())
        return asked.toInt();
    QWidget *log = areaCliente->window()->findChild<QWidget *>(QStringLiteral("frmLog"));
    if (!log || !log->isVisible() || !areaCliente->isAncestorOf(log))
        return 0;
    // The panel may sit in a frame of its own inside the area.
    QWidget *outer = log;
    while (outer->parentWidget() && outer->parentWidget() != areaCliente)
        outer = outer->parentWidget();
    return outer->height();
}

frmweb *cargar()
{
    const bool nueva = !runtime::Forms::isLoaded<frmweb>();
    frmweb *form = runtime::Forms::get<frmweb>();
    if (nueva) {
        form->msPosicionar();
        // Without a main window to live in it stays loaded and out of sight.
        if (form->parentWidget()) {
            form->show();
            form->lower();
        }
    }
    return form;
}

const bool registered =
    runtime::Forms::registerAction(QStringLiteral("frmweb.Load"),
                                   [](const QVariantList &) {
                                       cargar();
                                       return QVariant();
                                   }) &&
    runtime::Forms::registerAction(QStringLiteral("frmweb.msPosicionar"),
                                   [](const QVariantList &) {
                                       cargar()->msPosicionar();
                                       return QVariant();
                                   }) &&
    runtime::Forms::registerAction(QStringLiteral("frmweb.cargarfondo"), [](const QVariantList &) {
        if (runtime::Forms::isLoaded<frmweb>())
            cargar()->cargarfondo();
        else
            cargar();
        return QVariant();
    });

} // namespace

frmweb::frmweb(QWidget *parent) : QWidget(parent), m_web(new PaginaWeb(this))
{
    setObjectName(QStringLiteral("frmweb"));
    setWindowTitle(QStringLiteral("Corvane Información"));
    setWindowFlag(Qt::FramelessWindowHint);
    m_web->hide();
    connect(m_web, &PaginaWeb::navigateError, this, &frmweb::web_NavigateError);
    // The home page depends on a principal account: the first-run setup makes one while the
    // program runs, and deleting the last one takes it away.
    connect(&AppEvents::instance(), &AppEvents::accountsChanged, this, [this] {
        try {
            if (m_paginaPrincipal && *m_paginaPrincipal != hayPrincipal())
                cargarfondo();
        } catch (const std::exception &) {
        }
    });
    // Another database opened: its background and its principal account make the page.
    connect(&AppEvents::instance(), &AppEvents::databaseReopened, this, [this] {
        try {
            cargarfondo();
        } catch (const std::exception &) {
        }
    });
    cargarfondo();
}

void frmweb::msPosicionar()
{
    QMainWindow *main = ventanaPrincipal();
    auto *area = main ? main->findChild<QMdiArea *>() : nullptr;
    if (!area)
        return;
    QWidget *cliente = area->viewport();
    if (parentWidget() != cliente) {
        const bool visible = isVisible();
        setParent(cliente);
        // The area follows the main window however the frame handles its resizes.
        cliente->installEventFilter(this);
        if (visible)
            show();
    }
    colocar(cliente);
}

void frmweb::colocar(QWidget *cliente)
{
    const int height = cliente->height() - alturaLog(cliente);
    if (height >= 0)
        setGeometry(0, 0, cliente->width(), height);
    // Behind every child window, whatever opened before it.
    lower();
}

bool frmweb::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched == parentWidget())
        colocar(parentWidget());
    return QWidget::eventFilter(watched, event);
}

void frmweb::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int cinco = runtime::Twips::toPixels(5);
    m_web->setGeometry(cinco, cinco, width() + runtime::Twips::toPixels(260),
                       height() - runtime::Twips::toPixels(10));
}

void frmweb::cargarfondo()
{
    try {
        const QString ruta = Canales::ImagenFondo();
        m_paginaPrincipal.reset();
        if (!ruta.isEmpty()) {
            m_web->hide();
            QPixmap picture;
            if (picture.load(ruta)) {
                m_picture = picture;
                update();
            }
        } else {
            const bool principal = hayPrincipal();
            m_paginaPrincipal = principal;
            m_web->navigate(
                QUrl(PlatformService::webHost() + (principal ? QStringLiteral("/indexZQ.html")
                                                             : QStringLiteral("/indexZQ1.html"))));
            m_web->show();
        }
    } catch (const std::exception &) {
        m_web->hide();
    }
}

bool frmweb::hayPrincipal() const
{
    return Canales::HayPrincipal();
}

void frmweb::web_NavigateError()
{
    m_web->hide();
    QPixmap picture;
    if (picture.load(rutaImagenFondo()))
        m_picture = picture;
    update();
}

void frmweb::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    pintarFondo(painter, rect(), m_picture);
}
