/*
 * Maps each picture number of the three lists to an SVG icon name and loads it through iconoSvg.
 * Each table is a function-local static, built on its first call.
 */
#include "shell/ui/ImageLists.h"

#include "controls/IconoSvg.h"

#include <QHash>

namespace {

QIcon pick(const QHash<int, const char *> &list, int picture)
{
    // A number the list does not hold gives nullptr and so the program's own "app" icon:
    // imageList3(22) is such a case.
    const char *name = list.value(picture, nullptr);
    return iconoSvg(QLatin1String(name ? name : "app"));
}

} // namespace

namespace ImageLists {

QIcon iconoAplicacion()
{
    return iconoSvg(QStringLiteral("app"));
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
    // The numbers belong to each list alone: 9 is "contactos" in imageList1 but "salir" here.
    static const QHash<int, const char *> list{
        {9, "salir"},          {12, "enviados"},  {14, "listas"},       {15, "contactos"},
        {16, "enviar"},        {17, "programar"}, {18, "predefinidos"}, {19, "cuentas"},
        {20, "basedatos"},     {21, "opciones"},  {22, "ayuda"},        {23, "importar_contactos"},
        {24, "importar_auto"}, {25, "importar"},  {26, "contacta"},     {27, "web"}};
    return pick(list, picture);
}

} // namespace ImageLists
