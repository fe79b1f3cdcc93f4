/*
 * Wraps an optional Qt WebEngine view in one widget. navigate loads a page, and the view's loading
 * state becomes documentComplete or navigateError; leerFormulario reads a form's field values by
 * running a script in the page. Without a view, every load fails asynchronously and form reads
 * answer nullopt at once, so callers follow the same signal path either way. The free functions
 * paint a centred background picture, give its path, and tell whether an address is on the
 * platform's web host.
 */
#include "accounts/ui/PaginaWeb.h"

#include "runtime/ProgramFolder.h"
#include "sending/PlatformService.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#ifdef CVM_HAVE_WEBENGINE
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <unistd.h>
#endif

bool PaginaWeb::disponible()
{
#ifdef CVM_HAVE_WEBENGINE
    // Any non-empty CVM_NO_WEBENGINE turns the browser off, even when it is built in.
    return qEnvironmentVariableIsEmpty("CVM_NO_WEBENGINE");
#else
    return false;
#endif
}

PaginaWeb::PaginaWeb(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("web"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
#ifdef CVM_HAVE_WEBENGINE
    if (!disponible())
        return;
    // Chromium refuses to start its sandbox for root; the sandbox stays on for everyone else.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    m_view = new QWebEngineView(this);
    m_view->setObjectName(QStringLiteral("webView"));
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    layout->addWidget(m_view);
    // Only the finished states are passed on; a load that has merely started emits nothing.
    connect(m_view->page(), &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo &info) {
                if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
                    Q_EMIT documentComplete(info.url());
                else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
                    Q_EMIT navigateError(info.url());
            });
#endif
}

void PaginaWeb::navigate(const QUrl &url)
{
    // Remembered before loading, so url() answers with it until the view reports an address of its
    // own.
    m_pedida = url;
#ifdef CVM_HAVE_WEBENGINE
    if (m_view) {
        m_view->load(url);
        return;
    }
#endif
    // No browser: the page is as unreachable as on a dead network, and says so later, as a
    // browser would.
    QTimer::singleShot(0, this, [this, url] { Q_EMIT navigateError(url); });
}

QUrl PaginaWeb::url() const
{
#ifdef CVM_HAVE_WEBENGINE
    if (m_view && !m_view->url().isEmpty())
        return m_view->url();
#endif
    return m_pedida;
}

void PaginaWeb::leerFormulario(const QString &form, const QStringList &fields,
                               std::function<void(std::optional<QVariantMap>)> done)
{
#ifdef CVM_HAVE_WEBENGINE
    if (m_view) {
        auto quote = [](const QString &s) {
            QString out = s;
            // Backslashes are doubled before quotes are escaped, so ab'c becomes 'ab\'c' and the
            // backslash just added is not doubled again.
            out.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
                .replace(QLatin1Char('\''), QLatin1String("\\'"));
            return QLatin1Char('\'') + out + QLatin1Char('\'');
        };
        QStringList names;
        for (const QString &f : fields)
            names << quote(f);
        const QString script =
            QStringLiteral("(function(){var f=document.forms[%1];if(!f)return null;var r={};"
                           "[%2].forEach(function(n){var e=f.elements[n];"
                           "if(e&&e.value!==undefined)r[n]=String(e.value);});return r;})()")
                .arg(quote(form), names.join(QLatin1Char(',')));
        QPointer<PaginaWeb> self(this);
        // The page answers later, and the QPointer drops the answer if this widget is gone by
        // then. Anything but an object, such as the null a missing form gives, becomes nullopt.
        m_view->page()->runJavaScript(script, [self, done](const QVariant &result) {
            if (!self)
                return;
            if (result.typeId() == QMetaType::QVariantMap)
                done(result.toMap());
            else
                done(std::nullopt);
        });
        return;
    }
#endif
    Q_UNUSED(form);
    Q_UNUSED(fields);
    // Without a browser, done runs synchronously, before leerFormulario returns.
    done(std::nullopt);
}

void pintarFondo(QPainter &painter, const QRect &area, const QPixmap &picture)
{
    painter.fillRect(area, Qt::white);
    if (picture.isNull())
        return;
    // Only a picture larger than the area in either direction is shrunk, keeping its proportions.
    // For example, 800x600 into 400x400 becomes 400x300, drawn 50 pixels down; smaller pictures
    // keep their size.
    const QPixmap scaled =
        picture.size().width() > area.width() || picture.size().height() > area.height()
            ? picture.scaled(area.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : picture;
    const QPoint at(area.x() + (area.width() - scaled.width()) / 2,
                    area.y() + (area.height() - scaled.height()) / 2);
    painter.drawPixmap(at, scaled);
}

QString rutaImagenFondo()
{
    return runtime::programFolder() + QStringLiteral("/imgfondo.jpg");
}

bool esPaginaPlataforma(const QUrl &url)
{
    const QUrl web(PlatformService::webHost());
    return url.host().compare(web.host(), Qt::CaseInsensitive) == 0 &&
           url.port(url.scheme() == QLatin1String("https") ? 443 : 80) ==
               web.port(web.scheme() == QLatin1String("https") ? 443 : 80);
}
