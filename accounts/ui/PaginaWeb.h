#pragma once

#include <QPixmap>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;
#ifdef CVM_HAVE_WEBENGINE
class QWebEngineView;
#endif

// The embedded browser that shows the platform's pages. Without Qt WebEngine (or when the
// environment sets CVM_NO_WEBENGINE, as the suites that need no pages do) it is a blank
// stand-in for which every page fails to load, so the windows fall back to their picture.
class PaginaWeb : public QWidget
{
    Q_OBJECT
public:
    explicit PaginaWeb(QWidget *parent = nullptr);

    static bool disponible();

    void navigate(const QUrl &url);
    // The page shown (the address asked for until a page has loaded).
    QUrl url() const;
    // Values of the named fields of the named form of the page shown; nullopt when the page has
    // no such form. A field the form lacks is missing from the map.
    void leerFormulario(const QString &form, const QStringList &fields,
                        std::function<void(std::optional<QVariantMap>)> done);

Q_SIGNALS:
    // A page finished loading.
    void documentComplete(const QUrl &url);
    // A page could not be loaded.
    void navigateError(const QUrl &url);

private:
    QUrl m_pedida;
#ifdef CVM_HAVE_WEBENGINE
    QWebEngineView *m_view = nullptr;
#endif
};

// A window's background picture: fitted into the window, centred.
void pintarFondo(QPainter &painter, const QRect &area, const QPixmap &picture);

// "imgfondo.jpg" in the program folder, shown when a page cannot be loaded.
QString rutaImagenFondo();

// Is a page's address on the platform's web host?
bool esPaginaPlataforma(const QUrl &url);
