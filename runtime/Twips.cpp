/*
 * Converts twips to pixels through the primary screen's logical DPI. It falls back to 96 when
 * there is no screen or the screen reports a DPI of zero or less.
 */
#include "runtime/Twips.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace runtime::Twips {

double perPixel()
{
    double dpi = 96.0;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        dpi = screen->logicalDotsPerInch();
    if (dpi <= 0)
        dpi = 96.0;
    // At 96 dpi this is 15 twips per pixel; at 144 dpi it is 10, so 1440 twips come to 144 pixels.
    return 1440.0 / dpi;
}

int toPixels(int twips)
{
    // Rounded to the nearest pixel: at 96 dpi, 7 twips give 0 and 8 give 1.
    return int(std::lround(twips / perPixel()));
}

int fromPixels(int pixels)
{
    return int(std::lround(pixels * perPixel()));
}

QSize toPixels(const QSize &twips)
{
    return {toPixels(twips.width()), toPixels(twips.height())};
}

QRect toPixels(const QRect &twips)
{
    // Each field is rounded on its own, so the right edge is not derived from a rounded left edge.
    return {toPixels(twips.x()), toPixels(twips.y()), toPixels(twips.width()),
            toPixels(twips.height())};
}

} // namespace runtime::Twips
