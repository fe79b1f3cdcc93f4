#pragma once

#include "controls/modXPButton.h"

#include <QImage>
#include <QPixmap>
#include <QVariantMap>
#include <QWidget>

// The program's own flat push button. Its look follows the pointer: plain while the pointer is
// away, a blend of the background and the hover colour while it is over it, a second blend with
// picture and caption shifted one pixel while it is held, engraved text while disabled.
//
// Every property write draws the button at once and then raises PropertyChanged with the
// property's name; NoRefresh suspends the drawing (its own write neither draws nor notifies), so
// a caller that writes several properties sets it around them and calls Refresh once. The mouse
// handling does the same around MouseEnter and MouseLeave, so what their handlers write is drawn
// once, after them.
//
// A window sets the button up as a designer would, through ReadProperties with the values that
// differ from the defaults. Mouse events carry the button (1 left, 2 right, 4 middle), the shift
// state (1 Shift, 2 Ctrl, 4 Alt) and the position in twips, by reference: a handler may change
// them and the button goes on with the changed values.
class XPButton : public QWidget
{
    Q_OBJECT
public:
    // Stored values by property name; an absent value takes the property's default.
    using PropertyBag = QVariantMap;

    explicit XPButton(QWidget *parent = nullptr);
    ~XPButton() override;

    QString Caption() const { return m_caption; }
    // The character after the first single "&" becomes the access key; a caption without one
    // leaves the previous key in force.
    void setCaption(const QString &value);
    bool Enabled() const { return m_enabled; }
    // Enables or disables the window first; the drawing follows the stored state.
    void setEnabled(bool value);
    QFont Font() const { return font(); }
    void setFont(const QFont &value);
    OleColor TextColor() const { return m_textColor; }
    void setTextColor(OleColor value);
    OleColor HoverColor() const { return m_hoverColor; }
    void setHoverColor(OleColor value);
    OleColor BackgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(OleColor value);
    QPixmap Picture() const { return m_pictures[Normal]; }
    void setPicture(const QPixmap &value);
    QPixmap PictureHover() const { return m_pictures[Hover]; }
    void setPictureHover(const QPixmap &value);
    QPixmap PicturePressed() const { return m_pictures[Pressed]; }
    void setPicturePressed(const QPixmap &value);
    bool DrawNoHoverThinLine() const { return m_drawNoHoverThinLine; }
    void setDrawNoHoverThinLine(bool value);
    bool NoDown() const { return m_noDown; }
    void setNoDown(bool value);
    bool IsPressed() const { return m_isPressed; }
    void setIsPressed(bool value);
    qint32 TextAlignH() const { return m_textAlignH; }
    void setTextAlignH(qint32 value);
    qint32 TextAlignV() const { return m_textAlignV; }
    void setTextAlignV(qint32 value);
    qint32 PictureAlignH() const { return m_pictureAlignH; }
    void setPictureAlignH(qint32 value);
    qint32 PictureAlignV() const { return m_pictureAlignV; }
    void setPictureAlignV(qint32 value);
    void setNoRefresh(bool value) { m_noRefresh = value; }
    bool NoRefresh() const { return m_noRefresh; }
    void Refresh();
    // Draws the current look onto a surface of the button's size at any device pixel ratio
    // (its size in device pixels, the ratio set on it); Refresh draws the button's own surface
    // with it.
    void dibujarEn(QImage &surface) const;

    // The stored properties: reading applies them in their reading order and skips a value that
    // cannot be read; writing gives all sixteen. InitProperties gives a button just placed.
    void ReadProperties(const PropertyBag &bag);
    PropertyBag WriteProperties() const;
    void InitProperties();

    QSize sizeHint() const override;

    QChar accessKey() const { return m_accessKey; }
    bool isHover() const { return m_isHover; }
    bool isDown() const { return m_isDown; }
    // How many times Refresh has drawn, for hosts that check they batch their writes.
    quint64 drawCount() const { return m_drawCount; }

Q_SIGNALS:
    void MouseDown(short &Button, short &Shift, float &X, float &Y);
    void MouseMove(short &Button, short &Shift, float &X, float &Y);
    void MouseUp(short &Button, short &Shift, float &X, float &Y);
    void MouseEnter();
    void MouseLeave();
    void Click();
    void DblClick();
    void PropertyChanged(const QString &name);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    enum Cual { Normal, Hover, Pressed };

    void changed(const char *name);
    template <class T> void escribir(T &field, const T &value, const char *name)
    {
        field = value;
        changed(name);
    }
    void assignPicture(Cual which, const QPixmap &value);
    void mouseMoved(short &button, short &shift, float &x, float &y);
    void mouseLeft();
    void nuevaSuperficie();
    void ventanaDesactivada();
    QColor rgb(OleColor color) const;

    QString m_caption;
    bool m_enabled = false;
    OleColor m_textColor = 0;
    OleColor m_hoverColor = 0;
    OleColor m_backgroundColor = 0;
    QPixmap m_pictures[3];
    QSize m_pictureSizes[3];
    bool m_drawNoHoverThinLine = false;
    bool m_noDown = false;
    bool m_isPressed = false;
    qint32 m_textAlignH = 0;
    qint32 m_textAlignV = 0;
    qint32 m_pictureAlignH = 0;
    qint32 m_pictureAlignV = 0;
    bool m_noRefresh = true;
    bool m_isHover = false;
    bool m_isDown = false;

    QChar m_accessKey;
    int m_shortcutId = 0;
    // Leave notices count while the button is shown and after a move over it asked for one.
    bool m_leaveRegistered = false;
    bool m_leaveRequested = false;
    // A press whose MouseDown handler is running, and whether the pointer left for another
    // window meanwhile.
    bool m_enPulsacion = false;
    bool m_pulsacionPerdida = false;
    // What the last Refresh drew; painting only shows it.
    QImage m_surface;
    quint64 m_drawCount = 0;
};

// The hover buttons of the program's windows are set up alike: a picture at the left and the
// caption at the right, both centred vertically, in 8.25-point MS Sans Serif, with the window's
// background and hover colours; everything else keeps its default. The picture is one of the
// program's icons by name.
XPButton *nuevoXPButton(QWidget *parent, const char *name, const QString &caption,
                        const QString &icon, OleColor background, OleColor hover);
