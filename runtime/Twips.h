#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Positions and sizes were laid out in twips: 15 to the pixel at 96 dots per inch.
namespace runtime::Twips {

double perPixel();
int toPixels(int twips);
int fromPixels(int pixels);
QSize toPixels(const QSize &twips);
QRect toPixels(const QRect &twips);

} // namespace runtime::Twips
