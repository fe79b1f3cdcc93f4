#include "controls/modXPButton.h"

#include <QPalette>

#include <cmath>

namespace modXPButton {

namespace {

std::optional<Version> versionDeQt()
{
    return Version{QT_VERSION_MAJOR, QT_VERSION_MINOR};
}

VersionQuery g_versionQuery = &versionDeQt;

quint32 rgbDe(const QColor &c)
{
    return quint32(c.red()) | quint32(c.green()) << 8 | quint32(c.blue()) << 16;
}

} // namespace

bool IsOldWindows()
{
    const std::optional<Version> v = g_versionQuery();
    return !v || (v->major == 4 && v->minor == 0);
}

void setVersionQuery(VersionQuery query)
{
    g_versionQuery = query ? query : &versionDeQt;
}

int ClampValue(int value, int low, int high)
{
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

quint32 TranslateColor(OleColor color, const QPalette &palette)
{
    if ((color & 0xFF000000u) == 0)
        return color;
    if ((color & 0xFF000000u) != 0x80000000u)
        return 0;
    // System colours by their numbers (0x80 in the high byte), in the palette roles that play
    // their part.
    using P = QPalette;
    struct Papel
    {
        P::ColorGroup grupo;
        P::ColorRole papel;
    };
    static const Papel papeles[] = {
        {P::Active, P::Button},            // 0 scroll bar
        {P::Active, P::Window},            // 1 desktop
        {P::Active, P::Highlight},         // 2 active caption
        {P::Inactive, P::Highlight},       // 3 inactive caption
        {P::Active, P::Window},            // 4 menu
        {P::Active, P::Base},              // 5 window
        {P::Active, P::Shadow},            // 6 window frame
        {P::Active, P::WindowText},        // 7 menu text
        {P::Active, P::Text},              // 8 window text
        {P::Active, P::HighlightedText},   // 9 caption text
        {P::Active, P::Window},            // 10 active border
        {P::Active, P::Window},            // 11 inactive border
        {P::Active, P::Mid},               // 12 application workspace
        {P::Active, P::Highlight},         // 13 highlight
        {P::Active, P::HighlightedText},   // 14 highlight text
        {P::Active, P::Button},            // 15 button face
        {P::Active, P::Dark},              // 16 button shadow
        {P::Disabled, P::Text},            // 17 grey text
        {P::Active, P::ButtonText},        // 18 button text
        {P::Inactive, P::HighlightedText}, // 19 inactive caption text
        {P::Active, P::Light},             // 20 button highlight
        {P::Active, P::Shadow},            // 21 dark shadow
        {P::Active, P::Midlight},          // 22 light
        {P::Active, P::ToolTipText},       // 23 info text
        {P::Active, P::ToolTipBase},       // 24 info background
        {P::Active, P::NoRole},            // 25 unused: black
        {P::Active, P::Link},              // 26 hot-tracked item
        {P::Active, P::Highlight},         // 27 active caption gradient
        {P::Inactive, P::Highlight},       // 28 inactive caption gradient
        {P::Active, P::Highlight},         // 29 menu highlight
        {P::Active, P::Window},            // 30 menu bar
    };
    const quint32 numero = color & 0x00FFFFFFu;
    if (numero >= std::size(papeles) || papeles[numero].papel == P::NoRole)
        return 0;
    return rgbDe(palette.color(papeles[numero].grupo, papeles[numero].papel));
}

quint32 BlendColors(OleColor c1, OleColor c2, bool pressed, const QPalette &palette)
{
    const quint32 a = TranslateColor(c1, palette);
    const quint32 b = TranslateColor(c2, palette);
    quint32 result = 0;
    for (int shift : {0, 8, 16}) {
        const double ca = (a >> shift) & 0xFF;
        const double cb = (b >> shift) & 0xFF;
        const double v = pressed ? (255 - ca) * 100 / 255 + (ca + cb) / 2
                                 : ((255 - cb) * 100 / 255) / 2 + (ca + cb) / 2;
        // nearbyint rounds halves to the even neighbour under the default rounding mode.
        result |= quint32(ClampValue(int(std::nearbyint(v)), 0, 255)) << shift;
    }
    return result;
}

int AlignToDrawTextFlags(int code, bool horizontal)
{
    int flags = 0;
    switch (code) {
    case 0:
        flags = DT_CENTER;
        break;
    case 2:
        flags = DT_RIGHT;
        break;
    default:
        flags = DT_LEFT;
        break;
    }
    return horizontal ? flags : flags * 4;
}

Qt::Alignment DrawTextAlignment(int flags)
{
    Qt::Alignment a;
    if (flags & DT_CENTER)
        a |= Qt::AlignHCenter;
    else if (flags & DT_RIGHT)
        a |= Qt::AlignRight;
    else
        a |= Qt::AlignLeft;
    if (flags & DT_VCENTER)
        a |= Qt::AlignVCenter;
    else if (flags & DT_BOTTOM)
        a |= Qt::AlignBottom;
    else
        a |= Qt::AlignTop;
    return a;
}

} // namespace modXPButton
