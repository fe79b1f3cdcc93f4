/*
 * Implements the flat push button. Each property setter stores its value, redraws an off-screen
 * image and raises PropertyChanged; painting only copies that image onto the window. Presses,
 * moves, releases and window deactivation keep the hover and held states, raise the mouse signals
 * with values a handler may change, and redraw after each change of state. ReadProperties and
 * WriteProperties convert between the properties and a name-to-value map, reading each value
 * leniently and skipping any that cannot be read. Nothing is drawn until the first show lifts the
 * NoRefresh state set at construction and a resize has created the image.
 */
#include "controls/XPButton.h"

#include "runtime/Ansi.h"
#include "runtime/Twips.h"

#include <QApplication>
#include <QIcon>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QShortcutEvent>
#include <QSvgRenderer>

#include <cmath>
#include <cstdint>
#include <optional>

using namespace modXPButton;

namespace {

// Property names of the three pictures, indexed by Cual (Normal, Hover, Pressed); they serve both
// as PropertyChanged names and as bag keys.
const char *const kNombres[] = {"Picture", "PictureHover", "PicturePressed"};

// Packs mouse buttons into a bit set: left and middle together give 1|4 = 5. Press and release
// pass only the button that changed; moves pass every button held.
short botonDe(Qt::MouseButtons buttons)
{
    short b = 0;
    if (buttons & Qt::LeftButton)
        b |= 1;
    if (buttons & Qt::RightButton)
        b |= 2;
    if (buttons & Qt::MiddleButton)
        b |= 4;
    return b;
}

// Packs the modifier keys in the same way: Ctrl+Alt gives 2|4 = 6.
short shiftDe(Qt::KeyboardModifiers modifiers)
{
    short s = 0;
    if (modifiers & Qt::ShiftModifier)
        s |= 1;
    if (modifiers & Qt::ControlModifier)
        s |= 2;
    if (modifiers & Qt::AltModifier)
        s |= 4;
    return s;
}

// Stored property values are read leniently: numbers from numbers or numeric text, Booleans
// also from "True"/"False"; anything else cannot be read.
std::optional<qint64> leerEntero(const QVariant &v)
{
    // A Boolean reads as -1 for true and 0 for false, so a stored Boolean can also be read where a
    // number is expected.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? -1 : 0;
    bool ok = false;
    // toLongLong also parses numeric text such as "42"; text that is not a number fails here.
    const qint64 n = v.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

std::optional<bool> leerBooleano(const QVariant &v)
{
    // Only text is checked for the words, ignoring case and surrounding spaces. Other text and
    // other types fall back to the number, and any non-zero value is true.
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
    }
    const std::optional<qint64> n = leerEntero(v);
    if (!n)
        return std::nullopt;
    return *n != 0;
}

std::optional<OleColor> leerColor(const QVariant &v)
{
    // Colours were 32-bit signed values: system colours arrive negative.
    const std::optional<qint64> n = leerEntero(v);
    // Accepts the whole signed and unsigned 32-bit range. The cast keeps the bit pattern, so -1
    // becomes 0xFFFFFFFF.
    if (!n || *n < -0x80000000LL || *n > 0xFFFFFFFFLL)
        return std::nullopt;
    return OleColor(quint32(*n));
}

std::optional<qint32> leerCodigo(const QVariant &v)
{
    const std::optional<qint64> n = leerEntero(v);
    // An alignment code must fit in 32 signed bits; a larger number is rejected, not truncated.
    if (!n || *n < INT32_MIN || *n > INT32_MAX)
        return std::nullopt;
    return qint32(*n);
}

std::optional<QPixmap> leerImagen(const QVariant &v)
{
    // An absent or null value means no picture, which is a valid reading and not a failure.
    if (!v.isValid() || v.isNull())
        return QPixmap();
    switch (v.typeId()) {
    case QMetaType::QPixmap:
        return v.value<QPixmap>();
    case QMetaType::QImage:
        return QPixmap::fromImage(v.value<QImage>());
    case QMetaType::QString: {
        // A picture kept with the program, by its resource path.
        const QString ruta = v.toString();
        if (ruta.isEmpty())
            return QPixmap();
        QPixmap p(ruta);
        // A path that loads nothing counts as unreadable, so ReadProperties keeps the current
        // picture.
        if (p.isNull())
            return std::nullopt;
        return p;
    }
    default:
        return std::nullopt;
    }
}

std::optional<QFont> leerFuente(const QVariant &v)
{
    if (v.typeId() == QMetaType::QFont)
        return v.value<QFont>();
    if (v.typeId() == QMetaType::QString) {
        // fromString parses the description that QFont::toString produces; a malformed one fails,
        // and the caller keeps its current font.
        QFont f;
        if (f.fromString(v.toString()))
            return f;
    }
    return std::nullopt;
}

// Measures round halves to the even neighbour.
int redondear(double v)
{
    // With the default rounding mode, 2.5 gives 2 and 3.5 gives 4, whereas qRound would give 3 and
    // 4.
    return int(std::nearbyint(v));
}

} // namespace

XPButton::XPButton(QWidget *parent) : QWidget(parent)
{
    // The paint event covers every pixel, from the surface or from a background fill, so Qt need
    // not clear the widget first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves then arrive with no button held, which is how hover is detected.
    setMouseTracking(true);
    // The button never takes keyboard focus; its access key works through a grabbed shortcut
    // instead.
    setFocusPolicy(Qt::NoFocus);
    // Placed on a window with nothing stored: every property takes its default.
    ReadProperties({});
}

XPButton::~XPButton() = default;

// Every setter ends here. Refresh draws only when drawing is not suspended and a surface exists,
// but PropertyChanged is raised in either case.
void XPButton::changed(const char *name)
{
    Refresh();
    Q_EMIT PropertyChanged(QLatin1String(name));
}

void XPButton::setCaption(const QString &value)
{
    m_caption = value;
    // Looks for an ampersand not followed by another. In "Save && &Quit" the escaped pair is
    // skipped by stepping two places, and Q becomes the key. A trailing ampersand gives no key.
    qsizetype p = value.indexOf(QLatin1Char('&'));
    while (p >= 0 && p < value.size() - 1) {
        if (value.at(p + 1) != QLatin1Char('&')) {
            const QChar key = value.at(p + 1);
            // The shortcut is grabbed again only when the key changes, and the old one is released
            // first, so the button holds a single shortcut id.
            if (key != m_accessKey) {
                m_accessKey = key;
                if (m_shortcutId)
                    releaseShortcut(m_shortcutId);
                // mnemonic builds the Alt+key sequence; event() compares its id to raise Click.
                m_shortcutId = grabShortcut(QKeySequence::mnemonic(QStringLiteral("&") + key));
            }
            break;
        }
        p = value.indexOf(QLatin1Char('&'), p + 2);
    }
    changed("Caption");
}

void XPButton::setEnabled(bool value)
{
    // ReadProperties sets only m_enabled, so it can differ from the window's enabled state; the
    // look always follows m_enabled.
    QWidget::setEnabled(value);
    m_enabled = value;
    changed("Enabled");
}

void XPButton::setFont(const QFont &value)
{
    // The widget font is the stored Font property; the painter and sizeHint both read it from
    // there.
    QWidget::setFont(value);
    changed("Font");
}

void XPButton::setTextColor(OleColor value)
{
    escribir(m_textColor, value, "TextColor");
}

void XPButton::setHoverColor(OleColor value)
{
    escribir(m_hoverColor, value, "HoverColor");
}

void XPButton::setBackgroundColor(OleColor value)
{
    m_backgroundColor = value;
    // A new background colour clears the surface at once, not only at the next paint.
    if (!m_surface.isNull())
        m_surface.fill(rgb(value));
    changed("BackgroundColor");
}

void XPButton::assignPicture(Cual which, const QPixmap &value)
{
    // The picture is kept as given, and its size in button pixels is cached for placing the
    // picture and for the fill behind it.
    m_pictures[which] = value;
    if (value.isNull()) {
        m_pictureSizes[which] = QSize(0, 0);
    } else {
        // deviceIndependentSize divides by the pixmap's ratio: a 32x32 pixmap at ratio 2 gives
        // 16x16.
        const QSizeF logical = value.deviceIndependentSize();
        m_pictureSizes[which] = QSize(redondear(logical.width()), redondear(logical.height()));
    }
    changed(kNombres[which]);
}

void XPButton::setPicture(const QPixmap &value)
{
    assignPicture(Normal, value);
}

void XPButton::setPictureHover(const QPixmap &value)
{
    assignPicture(Hover, value);
}

void XPButton::setPicturePressed(const QPixmap &value)
{
    assignPicture(Pressed, value);
}

void XPButton::setDrawNoHoverThinLine(bool value)
{
    escribir(m_drawNoHoverThinLine, value, "DrawNoHoverThinLine");
}

void XPButton::setNoDown(bool value)
{
    escribir(m_noDown, value, "NoDown");
}

void XPButton::setIsPressed(bool value)
{
    escribir(m_isPressed, value, "IsPressed");
}

void XPButton::setTextAlignH(qint32 value)
{
    escribir(m_textAlignH, value, "TextAlignH");
}

void XPButton::setTextAlignV(qint32 value)
{
    escribir(m_textAlignV, value, "TextAlignV");
}

void XPButton::setPictureAlignH(qint32 value)
{
    escribir(m_pictureAlignH, value, "PictureAlignH");
}

void XPButton::setPictureAlignV(qint32 value)
{
    escribir(m_pictureAlignV, value, "PictureAlignV");
}

// ---------------------------------------------------------------------------------------------
// Stored properties

void XPButton::ReadProperties(const PropertyBag &bag)
{
    // Looks a key up and falls back to the given default, so an empty bag applies every default.
    auto valor = [&bag](const char *key, const QVariant &porDefecto) {
        const auto it = bag.constFind(QLatin1String(key));
        return it == bag.constEnd() ? porDefecto : it.value();
    };
    // An absent font leaves the one inherited from the window, which is the ambient font.
    if (bag.contains(QStringLiteral("Font"))) {
        if (const auto f = leerFuente(bag.value(QStringLiteral("Font"))))
            QWidget::setFont(*f);
    }
    // With no stored caption, the object's name becomes the caption.
    const QVariant caption = valor("Caption", objectName());
    // A value that cannot become text leaves the caption and the access key as they were.
    if (caption.canConvert<QString>())
        setCaption(caption.toString());
    // Each read below skips an unreadable value, so a bad entry keeps what the property held
    // before rather than its default.
    if (const auto b = leerBooleano(valor("Enabled", true)))
        m_enabled = *b;
    if (const auto c = leerColor(valor("TextColor", 0x80000012u)))
        m_textColor = *c;
    if (const auto c = leerColor(valor("HoverColor", 0x8000000Du)))
        m_hoverColor = *c;
    // The background goes through its setter so that an existing surface is cleared to the new
    // colour at once.
    if (const auto c = leerColor(valor("BackgroundColor", 0x8000000Fu)))
        setBackgroundColor(*c);
    if (const auto b = leerBooleano(valor("DrawNoHoverThinLine", false)))
        m_drawNoHoverThinLine = *b;
    if (const auto b = leerBooleano(valor("NoDown", false)))
        m_noDown = *b;
    if (const auto b = leerBooleano(valor("IsPressed", false)))
        m_isPressed = *b;
    // A missing picture reads as an empty pixmap and clears that picture; only another type or an
    // unloadable path keeps the old one.
    for (Cual which : {Normal, Hover, Pressed}) {
        if (const auto p = leerImagen(valor(kNombres[which], QVariant())))
            assignPicture(which, *p);
    }
    // Alignments default to 0, which centres the picture in dibujarEn.
    if (const auto a = leerCodigo(valor("TextAlignH", 0)))
        m_textAlignH = *a;
    if (const auto a = leerCodigo(valor("TextAlignV", 0)))
        m_textAlignV = *a;
    if (const auto a = leerCodigo(valor("PictureAlignH", 0)))
        m_pictureAlignH = *a;
    if (const auto a = leerCodigo(valor("PictureAlignV", 0)))
        m_pictureAlignV = *a;
}

// Every property is written, including those still at their default, under the same names
// ReadProperties reads.
XPButton::PropertyBag XPButton::WriteProperties() const
{
    PropertyBag bag;
    bag.insert(QStringLiteral("Font"), font());
    bag.insert(QStringLiteral("Caption"), m_caption);
    bag.insert(QStringLiteral("Enabled"), m_enabled);
    bag.insert(QStringLiteral("TextColor"), m_textColor);
    bag.insert(QStringLiteral("HoverColor"), m_hoverColor);
    bag.insert(QStringLiteral("BackgroundColor"), m_backgroundColor);
    for (Cual which : {Normal, Hover, Pressed})
        bag.insert(QLatin1String(kNombres[which]), m_pictures[which]);
    bag.insert(QStringLiteral("DrawNoHoverThinLine"), m_drawNoHoverThinLine);
    bag.insert(QStringLiteral("NoDown"), m_noDown);
    bag.insert(QStringLiteral("IsPressed"), m_isPressed);
    bag.insert(QStringLiteral("TextAlignH"), m_textAlignH);
    bag.insert(QStringLiteral("TextAlignV"), m_textAlignV);
    bag.insert(QStringLiteral("PictureAlignH"), m_pictureAlignH);
    bag.insert(QStringLiteral("PictureAlignV"), m_pictureAlignV);
    return bag;
}

void XPButton::InitProperties()
{
    // These values go through their setters, so each one draws and notifies unless NoRefresh is
    // set.
    setFont(parentWidget() ? parentWidget()->font() : QApplication::font());
    setCaption(objectName());
    setEnabled(true);
    setTextColor(0x80000012u);
    setHoverColor(0x8000000Du);
    setBackgroundColor(0x8000000Fu);
    // The pictures and the three flags are assigned directly, without drawing or PropertyChanged.
    for (QPixmap &p : m_pictures)
        p = QPixmap();
    m_isPressed = false;
    m_noDown = false;
    m_drawNoHoverThinLine = false;
}

// ---------------------------------------------------------------------------------------------
// Drawing

QColor XPButton::rgb(OleColor color) const
{
    // The translated value keeps red in the low byte: 0x00336699 gives red 0x99, green 0x66 and
    // blue 0x33.
    const quint32 c = TranslateColor(color, palette());
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

void XPButton::Refresh()
{
    // Nothing is drawn while drawing is suspended or before the first resize has created a
    // surface; a later Refresh or nuevaSuperficie draws instead.
    if (m_noRefresh || m_surface.isNull())
        return;
    // Counts only real draws, not the calls skipped above.
    ++m_drawCount;
    dibujarEn(m_surface);
    // update only schedules a paint that copies the finished surface.
    update();
}

void XPButton::dibujarEn(QImage &surface) const
{
    if (surface.isNull())
        return;
    // Everything below is in the button's own pixels; the painter maps them onto the surface's
    // device pixels, whatever its ratio.
    const qreal dpr = surface.devicePixelRatio();
    const double tpp = runtime::Twips::perPixel();
    // Surface size in button pixels: a 150x48 device-pixel surface at ratio 1.5 gives w 100 and h
    // 32.
    const int w = qRound(surface.width() / dpr);
    const int h = qRound(surface.height() / dpr);
    const double sw = w * tpp;
    const double sh = h * tpp;

    // Caption rectangles by their edges, right and bottom outside: B is A one pixel lower right.
    const int derecha = redondear(sw / tpp - 2);
    const int abajo = redondear(sh / tpp - 2);
    const QRect rectA(QPoint(1, 0), QPoint(derecha - 1, abajo - 1));
    const QRect rectB = rectA.translated(1, 1);

    // The button looks pressed while it is held, or while IsPressed is set and the pointer is not
    // over it.
    const bool pressed = m_isDown || (m_isPressed && !m_isHover);
    // The pressed or hover picture is used only when one is set; otherwise the normal picture is
    // drawn in every state.
    Cual elegida = Normal;
    if (pressed && !m_pictures[Pressed].isNull())
        elegida = Pressed;
    else if (m_isHover && !m_pictures[Hover].isNull())
        elegida = Hover;
    const QPixmap &imagen = m_pictures[elegida];
    const bool hayImagen = !imagen.isNull();
    const QSize tamano = m_pictureSizes[elegida];

    // The origin comes from the normal picture's size whichever picture is drawn.
    auto origen = [tpp](int code, double lado, int medida) -> double {
        // Example with 15 twips per pixel, a side of 1500 twips and a 16-pixel picture. Code 0
        // gives (1500-240)/2 = 630 twips, which is pixel 42. Code 1 gives pixel 1. Code 2 gives
        // 1500-30-240 = 1230 twips, pixel 82, so the picture ends at pixel 98. Any other code
        // gives 0.
        switch (code) {
        case 0:
            return redondear((lado - tpp * medida) / 2);
        case 1:
            return tpp;
        case 2:
            return lado - 2 * tpp - tpp * medida;
        default:
            return 0;
        }
    };
    // The conversion back to pixels rounds halves away from zero.
    const QPoint enPixeles(
        int(std::lround(origen(m_pictureAlignH, sw, m_pictureSizes[Normal].width()) / tpp)),
        int(std::lround(origen(m_pictureAlignV, sh, m_pictureSizes[Normal].height()) / tpp)));

    const QColor back = rgb(m_backgroundColor);
    const QColor hover = rgb(m_hoverColor);
    const QColor text = rgb(m_textColor);
    auto color = [](quint32 c) {
        return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    };
    // The flag selects the pressed mix (true) or the hover mix (false). The result is unpacked
    // with red in the low byte, as in rgb.
    const QColor blendP = color(BlendColors(m_backgroundColor, m_hoverColor, true, palette()));
    const QColor blendH = color(BlendColors(m_backgroundColor, m_hoverColor, false, palette()));

    QPainter painter(&surface);
    painter.setFont(font());
    // The alignment codes become DrawText-style flags and then Qt alignment; the caption always
    // stays on one line.
    const int flags = AlignToDrawTextFlags(m_textAlignH, true) |
                      AlignToDrawTextFlags(m_textAlignV, false) | DT_SINGLELINE;
    // The caption is drawn as the Windows-1252 code page holds it: what it cannot represent
    // shows as "?".
    const QString caption = Ansi::toUnicode(Ansi::fromUnicode(m_caption));
    auto dibujarTexto = [&](const QRect &r, const QColor &c) {
        // A button too small for the margins gives an empty rectangle, and no text is drawn.
        if (r.width() <= 0 || r.height() <= 0)
            return;
        painter.setPen(c);
        painter.drawText(
            r, int(DrawTextAlignment(flags)) | Qt::TextSingleLine | Qt::TextShowMnemonic, caption);
    };
    // Picture over the look's background colour, the size of the picture drawn.
    auto dibujarImagen = [&](const QPoint &at, const QColor &fondo) {
        if (!hayImagen)
            return;
        // The fill gives the picture's transparent parts the colour of the current look.
        painter.fillRect(QRect(at, tamano), fondo);
        painter.drawPixmap(at, imagen);
    };
    // At a fractional ratio the surface's last device pixel may lie past the button's last
    // whole pixel: the right and bottom lines run out to the surface's edge.
    auto borde = [&](const QColor &c) {
        // The lines are one pixel wide at the top and left and two at the bottom and right, each
        // one pixel longer than the button.
        painter.fillRect(0, 0, w + 1, 1, c);
        painter.fillRect(0, h - 1, w + 1, 2, c);
        painter.fillRect(0, 0, 1, h + 1, c);
        painter.fillRect(w - 1, 0, 2, h + 1, c);
    };
    // The fill stops at w-2, h-2; the border drawn afterwards covers the last column and row.
    const QRect relleno(QPoint(0, 0), QPoint(w - 2, h - 2));

    if (!m_enabled) {
        // The caption is drawn twice, one pixel apart, in two system colours; the picture is not
        // shifted.
        painter.fillRect(QRect(QPoint(1, 1), QPoint(w - 2, h - 2)), back);
        dibujarTexto(rectB, rgb(0x80000014u));
        dibujarTexto(rectA, rgb(0x80000010u));
        dibujarImagen(enPixeles, back);
        // Without the thin line the ring takes the background, as in the normal look, rather
        // than keep a hover border from before the button was disabled.
        borde(m_drawNoHoverThinLine ? rgb(0x80000010u) : back);
    } else if (pressed) {
        // Held look: the blend fill, the picture and caption one pixel lower right, and a border
        // in the hover colour.
        painter.fillRect(relleno, blendP);
        dibujarImagen(enPixeles + QPoint(1, 1), blendP);
        borde(hover);
        dibujarTexto(rectB, text);
    } else {
        // Picture and caption stay in their resting place; only the fill and the border change
        // with hover.
        const QColor fondo = m_isHover ? blendH : back;
        painter.fillRect(relleno, fondo);
        dibujarImagen(enPixeles, fondo);
        dibujarTexto(rectA, text);
        if (m_isHover)
            borde(hover);
        else
            borde(m_drawNoHoverThinLine ? rgb(0x80000010u) : back);
    }
    painter.end();
}

void XPButton::paintEvent(QPaintEvent *)
{
    // A window moved to a screen of another pixel ratio gets no resize: draw afresh for it.
    if (!m_surface.isNull() && !qFuzzyCompare(m_surface.devicePixelRatio(), devicePixelRatioF()))
        nuevaSuperficie();
    QPainter painter(this);
    // Before the first resize there is no surface, so the plain background is painted.
    if (m_surface.isNull())
        painter.fillRect(rect(), rgb(m_backgroundColor));
    else
        painter.drawImage(0, 0, m_surface);
}

void XPButton::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Every resize creates a surface of the new size and draws it.
    nuevaSuperficie();
}

void XPButton::nuevaSuperficie()
{
    const qreal dpr = devicePixelRatioF();
    // Each side is rounded: a 101x33 button at ratio 1.5 gives 152x50 device pixels (151.5 and
    // 49.5 rounded up).
    QImage nueva(size() * dpr, QImage::Format_RGB32);
    nueva.setDevicePixelRatio(dpr);
    // Text sizes in points come out as they would on the screen.
    nueva.setDotsPerMeterX(int(std::lround(logicalDpiX() / 0.0254)));
    nueva.setDotsPerMeterY(int(std::lround(logicalDpiY() / 0.0254)));
    nueva.fill(rgb(m_backgroundColor));
    // The old look is copied in first, so it stays visible where it still fits if drawing is
    // suspended.
    if (!m_surface.isNull()) {
        QPainter p(&nueva);
        p.drawImage(0, 0, m_surface);
    }
    m_surface = nueva;
    Refresh();
}

// ---------------------------------------------------------------------------------------------
// Lifecycle and the mouse

void XPButton::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Where IsOldWindows is false, leave notices count while the button is shown; otherwise
    // mouseMoved detects leaving through mouse capture.
    if (!IsOldWindows())
        m_leaveRegistered = true;
    // The first show lifts the suspension set at construction and draws; any later show also
    // resumes drawing, even if a host set NoRefresh.
    m_noRefresh = false;
    Refresh();
}

void XPButton::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!IsOldWindows())
        m_leaveRegistered = false;
}

bool XPButton::event(QEvent *event)
{
    // Deactivation is handled here, and the event still passes on to QWidget.
    if (event->type() == QEvent::WindowDeactivate)
        ventanaDesactivada();
    // Only this button's own access-key shortcut is consumed; it raises Click without any pressed
    // look.
    if (event->type() == QEvent::Shortcut &&
        static_cast<QShortcutEvent *>(event)->shortcutId() == m_shortcutId) {
        Q_EMIT Click();
        return true;
    }
    return QWidget::event(event);
}

void XPButton::mousePressEvent(QMouseEvent *event)
{
    short button = botonDe(event->button());
    short shift = shiftDe(event->modifiers());
    float x = float(event->position().x() * runtime::Twips::perPixel());
    float y = float(event->position().y() * runtime::Twips::perPixel());
    // The handler may open a modal window, or close ours.
    const QPointer<XPButton> self(this);
    m_enPulsacion = true;
    m_pulsacionPerdida = false;
    Q_EMIT MouseDown(button, shift, x, y);
    // A handler deleted the button, so none of its members may be touched.
    if (!self)
        return;
    m_enPulsacion = false;
    // The handler opened a window and the pointer went with it: this press ended there.
    if (m_noDown || m_pulsacionPerdida)
        return;
    // The held state is set only now; the release that follows clicks because of it.
    m_isDown = true;
    Refresh();
}

void XPButton::ventanaDesactivada()
{
    // Another window took the pointer and the keys (one the press handler opened, or another
    // program's): the button goes back to its normal look and forgets a press, so that a later
    // release over it clicks nothing.
    if (m_enPulsacion)
        m_pulsacionPerdida = true;
    const bool estabaEncima = m_isHover;
    // When the button is neither held nor hovered there is nothing to undo, and no MouseLeave is
    // raised.
    if (!m_isDown && !estabaEncima)
        return;
    m_isDown = false;
    m_isHover = false;
    m_leaveRequested = false;
    Refresh();
    // MouseLeave is raised only if the pointer was over the button, and after the look is redrawn.
    if (estabaEncima)
        Q_EMIT MouseLeave();
}

void XPButton::mouseReleaseEvent(QMouseEvent *event)
{
    short button = botonDe(event->button());
    short shift = shiftDe(event->modifiers());
    float x = float(event->position().x() * runtime::Twips::perPixel());
    float y = float(event->position().y() * runtime::Twips::perPixel());
    const QPointer<XPButton> self(this);
    Q_EMIT MouseUp(button, shift, x, y);
    // A deleted button or a NoDown button ends the release here, without a click.
    if (!self || m_noDown)
        return;
    // A release clicks wherever the pointer is: leaving while held does not cancel the press.
    const bool estabaAbajo = m_isDown;
    m_isDown = false;
    Refresh();
    // Click is raised only for a press this button saw; a release after a press cancelled by
    // deactivation clicks nothing.
    if (estabaAbajo) {
        Q_EMIT Click();
        if (!self)
            return;
    }
    // This also raises MouseMove. Its hover check runs only if a handler set the button to 0,
    // since the released button is otherwise non-zero.
    if (IsOldWindows())
        mouseMoved(button, shift, x, y);
}

void XPButton::mouseMoveEvent(QMouseEvent *event)
{
    // Moves report every button held, and any held button skips the hover check in mouseMoved.
    short button = botonDe(event->buttons());
    short shift = shiftDe(event->modifiers());
    float x = float(event->position().x() * runtime::Twips::perPixel());
    float y = float(event->position().y() * runtime::Twips::perPixel());
    mouseMoved(button, shift, x, y);
}

void XPButton::mouseMoved(short &button, short &shift, float &x, float &y)
{
    const QPointer<XPButton> self(this);
    Q_EMIT MouseMove(button, shift, x, y);
    // Hover is tracked only with no button held, so dragging neither enters nor leaves the button.
    if (!self || button != 0)
        return;
    bool dentro = true;
    if (IsOldWindows()) {
        // Without leave notices the button holds the mouse capture while the pointer is over it,
        // so that it also sees the move that takes the pointer out.
        if (mouseGrabber() == this)
            releaseMouse();
        const double tpp = runtime::Twips::perPixel();
        // x and y are in twips, so the bounds are too: at 15 twips per pixel, a 100-pixel-wide
        // button spans 0 to 1500 inclusive.
        dentro = !(x < 0 || y < 0 || x > width() * tpp || y > height() * tpp);
        if (dentro && isVisible())
            grabMouse();
    } else {
        // Here every move counts as inside and asks for the next leave notice.
        m_leaveRequested = true;
    }
    // Signals only on a change: MouseEnter on the first move in, MouseLeave on the first move out.
    if (m_isHover != dentro) {
        const bool antes = m_noRefresh;
        // Drawing is suspended while the handlers run and the earlier setting is put back
        // afterwards, so the Refresh below draws their writes once.
        m_noRefresh = true;
        if (dentro)
            Q_EMIT MouseEnter();
        else
            Q_EMIT MouseLeave();
        if (!self)
            return;
        m_isHover = dentro;
        // Any change of hover also clears the held look.
        m_isDown = false;
        m_noRefresh = antes;
        Refresh();
    }
}

void XPButton::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // A leave notice acts only while the button is shown and after a move asked for it; a leave
    // that comes after deactivation has reset the state is ignored.
    if (m_leaveRegistered && m_leaveRequested)
        mouseLeft();
}

void XPButton::mouseLeft()
{
    // The leave notice asks once per move; the next move over the button asks again.
    m_leaveRequested = false;
    m_isHover = false;
    Refresh();
    Q_EMIT MouseLeave();
}

void XPButton::mouseDoubleClickEvent(QMouseEvent *)
{
    // In Qt the second press of a double click arrives here instead of mousePressEvent, so it sets
    // no held look.
    Q_EMIT DblClick();
}

QSize XPButton::sizeHint() const
{
    // Room for the picture, the caption and a few pixels around them.
    QString texto = m_caption;
    // Removes mnemonic ampersands but keeps escaped ones: "A&&&B" is measured as "A&B".
    texto.replace(QLatin1String("&&"), QLatin1String("\x01"));
    texto.remove(QLatin1Char('&'));
    texto.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    const QFontMetrics fm(font());
    const QSize imagen = m_pictureSizes[Normal];
    // A 16x16 picture with a caption 40 pixels wide and 13 high gives 16+40+16 = 72 by max(16,
    // 13)+8 = 24.
    return {imagen.width() + fm.horizontalAdvance(texto) + 16,
            qMax(imagen.height(), fm.height()) + 8};
}

XPButton *nuevoXPButton(QWidget *parent, const char *name, const QString &caption,
                        const QString &icon, OleColor background, OleColor hover)
{
    auto *b = new XPButton(parent);
    b->setObjectName(QLatin1String(name));
    QFont fuente(QStringLiteral("MS Sans Serif"));
    fuente.setPointSizeF(8.25);
    // The icon is drawn at the parent's ratio so it stays sharp: at ratio 2 it is 32x32 device
    // pixels and 16x16 button pixels.
    const qreal dpr = parent ? parent->devicePixelRatioF() : qApp->devicePixelRatio();
    QPixmap imagen(QSize(16, 16) * dpr);
    imagen.setDevicePixelRatio(dpr);
    // The pixmap is cleared to transparent so that the SVG's empty parts show the fill drawn
    // behind the picture.
    imagen.fill(Qt::transparent);
    {
        QPainter p(&imagen);
        QSvgRenderer(QStringLiteral(":/icons/%1.svg").arg(icon)).render(&p, QRectF(0, 0, 16, 16));
    }
    // Only values that differ from the defaults go in the bag; PictureAlignH 1 places the picture
    // one pixel from the left edge.
    b->ReadProperties({{QStringLiteral("Font"), fuente},
                       {QStringLiteral("Caption"), caption},
                       {QStringLiteral("BackgroundColor"), background},
                       {QStringLiteral("HoverColor"), hover},
                       {QStringLiteral("Picture"), imagen},
                       {QStringLiteral("PictureAlignH"), 1},
                       {QStringLiteral("TextAlignH"), 2}});
    // The size hint is taken after the bag is read, so the fixed size fits this caption, picture
    // and font.
    b->setFixedSize(b->sizeHint());
    return b;
}
