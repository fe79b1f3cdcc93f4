/*
 * Turns the name of an SVG resource into an icon that renders only when drawn. Each size and mode
 * is drawn once and kept in the application's pixmap cache, and the icon for each name is kept for
 * the rest of the run.
 */
#include "controls/IconoSvg.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

namespace {

// Draws a picture at the size asked, when it is asked, so that no icon engine plugin is needed
// and start-up renders nothing it does not show.
class MotorSvg : public QIconEngine
{
public:
    explicit MotorSvg(QString path) : m_path(std::move(path)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        // Key as path|WxH|mode; the state is not part of it, so On and Off share one picture.
        const QString key = QStringLiteral("%1|%2x%3|%4")
                                .arg(m_path)
                                .arg(size.width())
                                .arg(size.height())
                                .arg(int(mode));
        QPixmap pm;
        if (QPixmapCache::find(key, &pm))
            return pm;
        QSvgRenderer renderer(m_path);
        // The picture keeps its proportions inside the asked size: a 24x16 picture asked at 32x32
        // becomes 32x21.
        const QSize drawn = renderer.defaultSize().scaled(size, Qt::KeepAspectRatio);
        // When the scaled size is empty, as with a file that does not load, the pixmap takes the
        // asked size and stays transparent.
        pm = QPixmap(drawn.isEmpty() ? size : drawn);
        pm.fill(Qt::transparent);
        if (renderer.isValid()) {
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            renderer.render(&p);
        }
        if (mode == QIcon::Disabled) {
            QStyleOption option;
            pm = QApplication::style()->generatedIconPixmap(QIcon::Disabled, pm, &option);
        }
        // The cache may drop the entry later; the next call then renders it again.
        QPixmapCache::insert(key, pm);
        return pm;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        // Builds a fresh renderer on every call.
        return QSvgRenderer(m_path).defaultSize().scaled(size, Qt::KeepAspectRatio);
    }

    QIconEngine *clone() const override { return new MotorSvg(m_path); }

private:
    QString m_path;
};

} // namespace

QIcon iconoSvg(const QString &name)
{
    // One QIcon per name; later calls share it and its engine.
    static QHash<QString, QIcon> cache;
    const auto it = cache.constFind(name);
    if (it != cache.constEnd())
        return *it;
    const QIcon icon(new MotorSvg(QStringLiteral(":/icons/%1.svg").arg(name)));
    cache.insert(name, icon);
    return icon;
}
