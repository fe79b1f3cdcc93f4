#include "shell/ui/ImageLists.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace {

// Rendered once per size, so that no icon engine plugin is needed to show the pictures.
QIcon fromSvg(const QString &name)
{
    static QHash<QString, QIcon> cache;
    const auto it = cache.constFind(name);
    if (it != cache.constEnd())
        return *it;
    QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(name));
    QIcon icon;
    if (renderer.isValid()) {
        const QSize natural = renderer.defaultSize();
        for (int side : {16, 24, 32, 48}) {
            QSize size = natural.scaled(side, side, Qt::KeepAspectRatio);
            QPixmap pixmap(size);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter);
            painter.end();
            icon.addPixmap(pixmap);
        }
    }
    cache.insert(name, icon);
    return icon;
}

QIcon pick(const QHash<int, const char *> &list, int picture)
{
    const char *name = list.value(picture, nullptr);
    return fromSvg(QLatin1String(name ? name : "app"));
}

} // namespace

namespace ImageLists {

QIcon iconoAplicacion()
{
    return fromSvg(QStringLiteral("app"));
}

QIcon imageList1(int picture)
{
    static const QHash<int, const char *> list{{1, "enviar"},  {2, "programar"}, {3, "enviados"},
                                               {4, "cuentas"}, {5, "recarga"},   {6, "ayuda"},
                                               {7, "salir"},   {8, "ocultar"},   {9, "contactos"}};
    return pick(list, picture);
}

QIcon imageList3(int picture)
{
    static const QHash<int, const char *> list{{20, "recarga"}, {21, "acerca"}};
    return pick(list, picture);
}

QIcon imageList4(int picture)
{
    static const QHash<int, const char *> list{
        {9, "salir"},          {12, "enviados"},  {14, "listas"},       {15, "contactos"},
        {16, "enviar"},        {17, "programar"}, {18, "predefinidos"}, {19, "cuentas"},
        {20, "basedatos"},     {21, "opciones"},  {22, "ayuda"},        {23, "importar_contactos"},
        {24, "importar_auto"}, {25, "importar"},  {26, "contacta"},     {27, "web"}};
    return pick(list, picture);
}

QIcon imageList5(int picture)
{
    if (picture == 0)
        return fromSvg(QStringLiteral("orden_asc"));
    if (picture == 1)
        return fromSvg(QStringLiteral("orden_desc"));
    return {};
}

} // namespace ImageLists
