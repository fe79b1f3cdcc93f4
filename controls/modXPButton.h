#pragma once

#include <Qt>
#include <QtGlobal>

#include <optional>

class QPalette;

// Colours as the hover button keeps them: 0x00BBGGRR for red, green and blue, or 0x800000nn for
// system colour nn, which follows the palette when the button is drawn.
using OleColor = quint32;

namespace modXPButton {

struct Version
{
    int major = 0;
    int minor = 0;
};
using VersionQuery = std::optional<Version> (*)();

// A system of version 4.0 gives no notice when the pointer leaves, and there the button tracks
// the pointer by holding the mouse capture; a query that fails counts as such a system. Here the
// notice is Qt's own, so the version asked is Qt's and the answer is no; tests install another
// query to reach the capture path.
bool IsOldWindows();
void setVersionQuery(VersionQuery query);

int ClampValue(int value, int low, int high);

// Red-green-blue of an OLE colour; system colours come from the palette. What cannot be
// translated gives black.
quint32 TranslateColor(OleColor color, const QPalette &palette);
// The fills of the hover (pressed false) and the pressed look: the mean of the two colours,
// lightened by how dark the background (pressed) or the hover colour (hover) is.
quint32 BlendColors(OleColor c1, OleColor c2, bool pressed, const QPalette &palette);

// Text-drawing flags of the button's alignment values, which the caption drawing maps to Qt's
// alignment.
enum DrawTextFlag : int {
    DT_LEFT = 0,
    DT_TOP = 0,
    DT_CENTER = 1,
    DT_RIGHT = 2,
    DT_VCENTER = 4,
    DT_BOTTOM = 8,
    DT_SINGLELINE = 0x20,
};
int AlignToDrawTextFlags(int code, bool horizontal);
Qt::Alignment DrawTextAlignment(int flags);

} // namespace modXPButton
