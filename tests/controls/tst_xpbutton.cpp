/*
 * Checks XPButton and the modXPButton helpers: colour translation and blending, and the ring and
 * fill colours of each look. It also covers drawing at several device pixel ratios, picture and
 * caption placement, and the access key taken from the caption. Further cases cover the mouse
 * sequence raised as signals, hover tracked through enter and leave or through mouse capture, draw
 * counting and property storage. Each test gets an 80x24 button named cmdSaldo at (10,10) inside a
 * 200x80 host, with a white background and an orange hover colour. Mouse input mostly goes
 * straight to the button through enviar, and registrar resets m_eventos, the log of signals
 * raised.
 */
#include "controls/XPButton.h"
#include "runtime/Twips.h"
#include "support/ModalDriver.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QDialog>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace {

// Packs red in the low byte, then green, then blue, so rgbOle(255, 128, 0) is 0x000080FF, the
// HoverColor given in init.
constexpr OleColor rgbOle(int r, int g, int b)
{
    return OleColor(r) | OleColor(g) << 8 | OleColor(b) << 16;
}

QPixmap solida(int w, int h, const QColor &c)
{
    QPixmap p(w, h);
    p.fill(c);
    return p;
}

// Bounding box of the pixels of one exact colour inside a rectangle.
QRect cajaDe(const QImage &img, const QColor &c, const QRect &dentro)
{
    // Starts null; uniting 1x1 rectangles grows it, and it stays empty when no pixel matches.
    QRect caja;
    for (int y = dentro.top(); y <= dentro.bottom(); ++y)
        for (int x = dentro.left(); x <= dentro.right(); ++x)
            if (img.pixel(x, y) == c.rgb())
                caja |= QRect(x, y, 1, 1);
    return caja;
}

std::optional<modXPButton::Version> windowsViejo()
{
    // Version 4.0, which makes modXPButton::IsOldWindows() report true once setVersionQuery
    // installs this function.
    return modXPButton::Version{4, 0};
}

} // namespace

class tst_XPButton final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_host.reset(new QWidget);
        m_host->resize(200, 80);
        m_b = new XPButton(m_host.get());
        m_b->setObjectName(QStringLiteral("cmdSaldo"));
        // As the send window sets up its balance button, without its picture.
        QFont fuente = m_host->font();
        // Without antialiasing the caption pixels are exactly the text colour, which cajaDe's
        // exact match and the gray threshold in high_density rely on.
        fuente.setStyleStrategy(QFont::NoAntialias);
        // Stored-property keys; the colours are OLE values, 0x00FFFFFF white and 0x000080FF the
        // orange (255,128,0).
        m_b->ReadProperties({{"Font", fuente},
                             {"Caption", QStringLiteral("Ver Saldo")},
                             {"BackgroundColor", 0x00FFFFFF},
                             {"HoverColor", 0x000080FF}});
        // The button area is 80x24, so the (40,12) used below is its centre and its pixels run
        // 0..79 by 0..23.
        m_b->setGeometry(10, 10, 80, 24);
        m_host->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    }
    void cleanup()
    {
        // Removes the version query that old_systems_track_by_capture installs, so later tests do
        // not run as an old system.
        modXPButton::setVersionQuery(nullptr);
        // Deleting the host also deletes the button, its Qt child; m_b is not freed separately.
        m_host.reset();
    }

    void blend_data()
    {
        QTest::addColumn<OleColor>("back");
        QTest::addColumn<OleColor>("hover");
        QTest::addColumn<OleColor>("hoverFill");
        QTest::addColumn<OleColor>("pressedFill");
        QTest::newRow("system-like blue") << rgbOle(236, 233, 216) << rgbOle(49, 106, 197)
                                          << rgbOle(183, 199, 218) << rgbOle(150, 178, 222);
        // A white back with a black hover gives 178 per channel for the hover fill and 128 for the
        // pressed fill.
        QTest::newRow("white over black") << rgbOle(255, 255, 255) << rgbOle(0, 0, 0)
                                          << rgbOle(178, 178, 178) << rgbOle(128, 128, 128);
        QTest::newRow("the program's orange") << rgbOle(255, 255, 255) << rgbOle(255, 128, 0)
                                              << rgbOle(255, 216, 178) << rgbOle(255, 192, 128);
        // Even when back and hover are equal, both fills differ from them.
        QTest::newRow("list window, both the same")
            << rgbOle(255, 192, 128) << rgbOle(255, 192, 128) << rgbOle(255, 204, 153)
            << rgbOle(255, 217, 178);
        // 0x80000040 is expected to give exactly the results black gives in the row above.
        QTest::newRow("colour that cannot be translated counts as black")
            << rgbOle(255, 255, 255) << OleColor(0x80000040) << rgbOle(178, 178, 178)
            << rgbOle(128, 128, 128);
    }
    void blend()
    {
        QFETCH(OleColor, back);
        QFETCH(OleColor, hover);
        QFETCH(OleColor, hoverFill);
        QFETCH(OleColor, pressedFill);
        const QPalette pal;
        // The boolean selects the pressed blend; the palette is used to translate system colours.
        QCOMPARE(modXPButton::BlendColors(back, hover, false, pal), hoverFill);
        QCOMPARE(modXPButton::BlendColors(back, hover, true, pal), pressedFill);
    }

    void system_colour_follows_the_palette()
    {
        QPalette pal;
        pal.setColor(QPalette::Highlight, QColor(49, 106, 197));
        // 0x8000000D translates through the palette's Highlight. With Highlight set to the first
        // blend row's hover colour, the blend gives that row's hover fill.
        QCOMPARE(modXPButton::TranslateColor(0x8000000D, pal), rgbOle(49, 106, 197));
        QCOMPARE(modXPButton::BlendColors(rgbOle(236, 233, 216), 0x8000000D, false, pal),
                 rgbOle(183, 199, 218));
    }

    void looks_data()
    {
        QTest::addColumn<QString>("look");
        QTest::addColumn<bool>("thinLine");
        QTest::addColumn<QColor>("ring");
        QTest::addColumn<QColor>("fill");
        const QColor white(255, 255, 255), orange(255, 128, 0);
        // The thin-line rows expect the palette's Dark colour as the ring whenever the pointer is
        // not over the button.
        const QColor shadow = QPalette().color(QPalette::Dark);
        QTest::newRow("normal") << "normal" << false << white << white;
        QTest::newRow("normal, thin line") << "normal" << true << shadow << white;
        QTest::newRow("hover") << "hover" << false << orange << QColor(255, 216, 178);
        QTest::newRow("pressed") << "pressed" << false << orange << QColor(255, 192, 128);
        QTest::newRow("IsPressed away") << "isPressed" << false << orange << QColor(255, 192, 128);
        QTest::newRow("IsPressed over")
            << "isPressedHover" << false << orange << QColor(255, 216, 178);
        // No hover border left over from before the button was disabled.
        QTest::newRow("disabled while over") << "disabled" << false << white << white;
        QTest::newRow("disabled, thin line") << "disabled" << true << shadow << white;
    }
    void looks()
    {
        QFETCH(QString, look);
        QFETCH(bool, thinLine);
        QFETCH(QColor, ring);
        QFETCH(QColor, fill);
        m_b->setDrawNoHoverThinLine(thinLine);
        // IsPressed is set before any pointer move; "isPressed" rows show the pressed fill with
        // the pointer away and the hover fill with it over.
        if (look.startsWith(QLatin1String("isPressed")))
            m_b->setIsPressed(true);
        // Every look except normal and isPressed moves the pointer over the button first, disabled
        // included, so that row checks that disabling drops the hover ring.
        if (look != QLatin1String("normal") && look != QLatin1String("isPressed"))
            mover(QPoint(40, 12));
        if (look == QLatin1String("pressed"))
            enviar(QEvent::MouseButtonPress, QPoint(40, 12), Qt::LeftButton, Qt::LeftButton);
        if (look == QLatin1String("disabled"))
            m_b->setEnabled(false);

        const QImage img = m_b->grab().toImage();
        const int w = img.width(), h = img.height();
        // The corners and the middles of the top and left edges lie on the one-pixel ring.
        for (const QPoint p : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1),
                               QPoint(w - 1, h - 1), QPoint(w / 2, 0), QPoint(0, h / 2)})
            QCOMPARE(img.pixelColor(p).rgb(), ring.rgb());
        // One pixel inside the ring is the fill.
        for (const QPoint p : {QPoint(1, 1), QPoint(w - 2, h - 2), QPoint(w - 2, 1)})
            QCOMPARE(img.pixelColor(p).rgb(), fill.rgb());
    }

    // On a high-density screen the button keeps its ring on all four sides and its whole
    // caption: the look is drawn in the button's own pixels, whatever the surface's ratio.
    void high_density_data()
    {
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<QString>("look");
        for (const qreal dpr : {1.0, 1.5, 2.0}) {
            for (const char *look : {"hover", "pressed"})
                QTest::addRow("%s at %g", look, dpr) << dpr << QString::fromLatin1(look);
        }
    }
    void high_density()
    {
        QFETCH(qreal, dpr);
        QFETCH(QString, look);
        m_b->setTextColor(0); // black
        // At ratio 1.5, 81 by 23 scales to 121.5 by 34.5, which QSize rounds to whole pixels; the
        // ring must still cover every outer row and column of the image.
        m_b->setGeometry(10, 10, 81, 23);
        mover(QPoint(40, 12));
        if (look == QLatin1String("pressed"))
            enviar(QEvent::MouseButtonPress, QPoint(40, 12), Qt::LeftButton, Qt::LeftButton);
        // Paints the button with dibujarEn into a green image of the button's size times ratio;
        // any green left on an edge fails the ring checks.
        auto superficie = [this](qreal ratio) {
            QImage img(m_b->size() * ratio, QImage::Format_RGB32);
            img.setDevicePixelRatio(ratio);
            img.fill(Qt::green);
            m_b->dibujarEn(img);
            return img;
        };
        const QImage img = superficie(dpr);
        const QColor orange(255, 128, 0);
        const int w = img.width(), h = img.height();
        for (int x = 0; x < w; ++x) {
            QCOMPARE(img.pixelColor(x, 0), orange);
            QCOMPARE(img.pixelColor(x, h - 1), orange);
        }
        for (int y = 0; y < h; ++y) {
            QCOMPARE(img.pixelColor(0, y), orange);
            QCOMPARE(img.pixelColor(w - 1, y), orange);
        }
        // The caption spans, in the button's pixels, what it spans on a plain screen.
        auto caption = [](const QImage &i) {
            QRect caja;
            // The text colour is black and the fill is light, so a gray level below 60 picks out
            // caption pixels.
            for (int y = 0; y < i.height(); ++y)
                for (int x = 0; x < i.width(); ++x)
                    if (qGray(i.pixel(x, y)) < 60)
                        caja |= QRect(x, y, 1, 1);
            // Dividing by the ratio gives the box in the button's own pixels, which makes the
            // plain and dense boxes comparable within 1.5.
            return QRectF(caja.topLeft() / i.devicePixelRatio(),
                          QSizeF(caja.size()) / i.devicePixelRatio());
        };
        const QRectF plano = caption(superficie(1.0));
        const QRectF denso = caption(img);
        // Guards against an empty caption box, which would let both boxes match trivially.
        QVERIFY(plano.width() > 30);
        QVERIFY2(qAbs(denso.left() - plano.left()) <= 1.5 &&
                     qAbs(denso.right() - plano.right()) <= 1.5 &&
                     qAbs(denso.top() - plano.top()) <= 1.5 &&
                     qAbs(denso.bottom() - plano.bottom()) <= 1.5,
                 qPrintable(QStringLiteral("caption at %1,%2 %3x%4, plain %5,%6 %7x%8")
                                .arg(denso.x())
                                .arg(denso.y())
                                .arg(denso.width())
                                .arg(denso.height())
                                .arg(plano.x())
                                .arg(plano.y())
                                .arg(plano.width())
                                .arg(plano.height())));
    }

    void pressed_look_shifts_picture_and_caption()
    {
        m_b->setPicture(solida(4, 4, Qt::red));
        // Alignment 1 both ways puts the 4x4 picture at (1,1), just inside the ring.
        m_b->setPictureAlignH(1);
        m_b->setPictureAlignV(1);
        m_b->setTextColor(0); // black
        mover(QPoint(40, 12));
        const QImage hover = m_b->grab().toImage();
        enviar(QEvent::MouseButtonPress, QPoint(40, 12), Qt::LeftButton, Qt::LeftButton);
        const QImage pressed = m_b->grab().toImage();

        const QRect dentro(1, 1, hover.width() - 2, hover.height() - 2);
        QCOMPARE(cajaDe(hover, Qt::red, dentro), QRect(1, 1, 4, 4));
        // Pressing moves the picture from (1,1) to (2,2) and shifts the caption by the same pixel.
        QCOMPARE(cajaDe(pressed, Qt::red, dentro), QRect(2, 2, 4, 4));
        const QRect textoHover = cajaDe(hover, Qt::black, dentro);
        QVERIFY(!textoHover.isEmpty());
        QCOMPARE(cajaDe(pressed, Qt::black, dentro), textoHover.translated(1, 1));
    }

    void picture_origin_comes_from_the_normal_picture()
    {
        // A bigger hover picture is drawn where the normal one would sit, two pixels from the
        // right edge, at its own size; the border comes after it.
        m_b->setCaption(QString());
        m_b->setPicture(solida(4, 4, Qt::red));
        m_b->setPictureHover(solida(6, 6, Qt::blue));
        m_b->setPictureAlignH(2);
        m_b->setPictureAlignV(3);
        QImage img = m_b->grab().toImage();
        // 80 - 2 - 4 = 74, so the 4x4 picture sits two pixels from the right edge; only 3 of its
        // rows show.
        QCOMPARE(cajaDe(img, Qt::red, img.rect()), QRect(80 - 2 - 4, 1, 4, 3));
        mover(QPoint(40, 12));
        img = m_b->grab().toImage();
        // The 6x6 hover picture starts at the same (74,1) and shows 5x5 of itself.
        QCOMPARE(cajaDe(img, Qt::blue, img.rect()), QRect(80 - 2 - 4, 1, 5, 5));
    }

    void disabled_caption_is_engraved()
    {
        // 0x8000000F is the same BackgroundColor that ReadProperties gives by default.
        m_b->setBackgroundColor(0x8000000F);
        m_b->setEnabled(false);
        const QImage img = m_b->grab().toImage();
        // Light and Dark come from the active group and are looked for in the disabled button's
        // caption.
        const QColor claro = m_b->palette().color(QPalette::Active, QPalette::Light);
        const QColor sombra = m_b->palette().color(QPalette::Active, QPalette::Dark);
        const QRect dentro(1, 1, img.width() - 2, img.height() - 2);
        const QRect cajaSombra = cajaDe(img, sombra, dentro);
        const QRect cajaClaro = cajaDe(img, claro, dentro);
        QVERIFY(!cajaSombra.isEmpty());
        QVERIFY(!cajaClaro.isEmpty());
        // The highlight shows one pixel right of and below the shadow wherever the shadow does
        // not cover it.
        QCOMPARE(cajaClaro.bottomRight(), cajaSombra.bottomRight() + QPoint(1, 1));
        for (int y = dentro.top(); y <= dentro.bottom(); ++y)
            for (int x = dentro.left(); x <= dentro.right(); ++x)
                if (img.pixel(x, y) == claro.rgb())
                    QCOMPARE(img.pixel(x - 1, y - 1), sombra.rgb());
    }

    void caption_alignment_and_clipping()
    {
        m_b->setTextColor(0);
        const QRect dentro(0, 0, 80, 24);
        m_b->setTextAlignH(1);
        QImage img = m_b->grab().toImage();
        const QRect izquierda = cajaDe(img, Qt::black, dentro);
        m_b->setTextAlignH(2);
        img = m_b->grab().toImage();
        const QRect derecha = cajaDe(img, Qt::black, dentro);
        m_b->setTextAlignH(7); // acts as left
        img = m_b->grab().toImage();
        QCOMPARE(cajaDe(img, Qt::black, dentro), izquierda);
        // Left alignment (1) starts the text at column 1 or 2; right alignment (2) ends it between
        // 75 and 77, inside the ring at 79.
        QVERIFY(izquierda.left() >= 1 && izquierda.left() <= 2);
        QVERIFY(derecha.right() <= 80 - 3);
        QVERIFY(derecha.right() >= 80 - 5);

        // Too long for the button: cut at the caption rectangle, never over the border.
        m_b->setTextAlignH(0);
        m_b->setCaption(QStringLiteral("Una leyenda mucho más larga que el botón entero"));
        img = m_b->grab().toImage();
        const QRect cortada = cajaDe(img, Qt::black, dentro);
        QVERIFY(cortada.left() >= 1);
        QVERIFY(cortada.right() <= 80 - 3);
    }

    void doubled_ampersand_shows_one()
    {
        m_b->setTextColor(0);
        m_b->setTextAlignH(1);
        m_b->setCaption(QStringLiteral("A&&B"));
        const QImage doble = m_b->grab().toImage();
        // "A&B" sets the key B, and "A&&B" has no key of its own, so the key stays B. The drawing
        // must still equal that of the first "A&&B".
        m_b->setCaption(QStringLiteral("A&B"));
        m_b->setCaption(QStringLiteral("A&&B"));
        QCOMPARE(m_b->grab().toImage(), doble);
        QCOMPARE(m_b->accessKey(), QChar(QLatin1Char('B')));
    }

    void access_key_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("key");
        QTest::addRow("plain") << ""
                               << "Ver &Saldo"
                               << "S";
        QTest::addRow("ampersand last") << ""
                                        << "Fin&"
                                        << "";
        QTest::addRow("only doubled") << ""
                                      << "A&&B"
                                      << "";
        QTest::addRow("doubled then single") << ""
                                             << "A&&B &cosa"
                                             << "c";
        // "&&" is a literal ampersand, then "&x" marks x.
        QTest::addRow("three in a row") << ""
                                        << "&&&x"
                                        << "x";
        // The caption in before sets the key R, and a caption without a marker leaves it.
        QTest::addRow("no key keeps the previous") << "&Recarga"
                                                   << "Nada"
                                                   << "R";
    }
    void access_key()
    {
        QFETCH(QString, before);
        QFETCH(QString, caption);
        QFETCH(QString, key);
        XPButton b;
        b.setCaption(before);
        b.setCaption(caption);
        // A null accessKey compares as an empty string, which matches rows that expect no key.
        QCOMPARE(QString(b.accessKey().isNull() ? QString() : QString(b.accessKey())), key);
        // Caption returns the text as written, ampersands kept.
        QCOMPARE(b.Caption(), caption);
    }

    void access_key_clicks_even_with_NoDown()
    {
        m_b->setCaption(QStringLiteral("&Recarga"));
        // NoDown is set, but Alt+R on the active host window must still raise one Click.
        m_b->setNoDown(true);
        QSignalSpy click(m_b, &XPButton::Click);
        QApplication::setActiveWindow(m_host.get());
        QVERIFY(QTest::qWaitForWindowActive(m_host.get()));
        QTest::keyClick(m_host.get(), Qt::Key_R, Qt::AltModifier);
        QCOMPARE(click.count(), 1);
    }

    void press_inside_release_outside_clicks()
    {
        // The first call only clears the log; the second, after the move, drops the hover events
        // so the log starts at the press.
        QStringList eventos = registrar();
        mover(QPoint(40, 12));
        eventos = registrar();
        enviar(QEvent::MouseButtonPress, QPoint(40, 12), Qt::LeftButton, Qt::LeftButton);
        QVERIFY(m_b->isDown());
        // The button stays held while the pointer goes to (-30,40), outside the 80x24 area.
        enviar(QEvent::MouseMove, QPoint(-30, 40), Qt::NoButton, Qt::LeftButton);
        // A move with a button held changes neither state.
        QVERIFY(m_b->isHover());
        QVERIFY(m_b->isDown());
        // A release outside still ends in Click; the logged button value for the left button is 1.
        enviar(QEvent::MouseButtonRelease, QPoint(-30, 40), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(m_eventos, (QStringList{"MouseDown 1", "MouseMove 1", "MouseUp 1", "Click"}));
        QVERIFY(!m_b->isDown());
    }

    void NoDown_neither_presses_nor_clicks()
    {
        m_b->setNoDown(true);
        mover(QPoint(40, 12));
        registrar();
        const quint64 antes = m_b->drawCount();
        // The right button logs as 2; with NoDown there is no pressed look and no Click, and
        // drawCount does not move.
        enviar(QEvent::MouseButtonPress, QPoint(40, 12), Qt::RightButton, Qt::RightButton);
        QVERIFY(!m_b->isDown());
        enviar(QEvent::MouseButtonRelease, QPoint(40, 12), Qt::RightButton, Qt::NoButton);
        QCOMPARE(m_eventos, (QStringList{"MouseDown 2", "MouseUp 2"}));
        QCOMPARE(m_b->drawCount(), antes);
    }

    // A press that opens a window: the pointer goes to that window, so the button shows its
    // normal look afterwards, and a later release over it is no click.
    void window_opened_from_the_press_drops_it()
    {
        m_host->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_host.get()));
        mover(QPoint(40, 12));
        registrar();
        // The MouseDown handler runs a modal dialog inside the press; ModalDriver accepts it, so
        // exec returns.
        connect(m_b, &XPButton::MouseDown, this, [this](short &, short &, float &, float &) {
            QDialog dialogo(m_host.get());
            dialogo.setObjectName(QStringLiteral("abierta"));
            ModalDriver driver({[](QWidget *w) { static_cast<QDialog *>(w)->accept(); }});
            dialogo.exec();
        });
        enviar(QEvent::MouseButtonPress, QPoint(40, 12), Qt::LeftButton, Qt::LeftButton);
        QVERIFY(!m_b->isDown());
        QVERIFY(!m_b->isHover());
        QVERIFY(m_eventos.contains(QStringLiteral("MouseLeave")));
        const QImage img = m_b->grab().toImage();
        // The normal look on a white background: ring and fill are both white.
        QCOMPARE(img.pixelColor(0, 0), QColor(Qt::white));
        QCOMPARE(img.pixelColor(img.width() / 2, 1), QColor(Qt::white));
        // registrar also disconnects the dialog handler, so the later release opens nothing.
        registrar();
        mover(QPoint(40, 12));
        // The pointer is back over the button, yet the release is no Click, since the press was
        // already dropped when the dialog opened.
        enviar(QEvent::MouseButtonRelease, QPoint(40, 12), Qt::LeftButton, Qt::NoButton);
        QVERIFY(!m_eventos.contains(QStringLiteral("Click")));
        QVERIFY(m_b->isHover());
    }

    void handler_changes_reach_the_button()
    {
        // Arguments go by reference: a MouseMove handler that reports a held button stops the
        // hover handling.
        connect(m_b, &XPButton::MouseMove, this,
                [](short &button, short &, float &, float &) { button = 1; });
        mover(QPoint(40, 12));
        QVERIFY(!m_b->isHover());
    }

    void double_click_raises_only_DblClick()
    {
        mover(QPoint(40, 12));
        registrar();
        enviar(QEvent::MouseButtonDblClick, QPoint(40, 12), Qt::LeftButton, Qt::LeftButton);
        // A double click raises DblClick alone: no MouseDown, MouseUp or Click.
        QCOMPARE(m_eventos, QStringList{"DblClick"});
        QVERIFY(!m_b->isDown());
    }

    void enter_handler_writes_are_drawn_once()
    {
        // Three writes inside MouseEnter; the button must draw once after the handler returns, not
        // once per write.
        connect(m_b, &XPButton::MouseEnter, this, [this] {
            m_b->setTextColor(rgbOle(0, 0, 255));
            m_b->setHoverColor(rgbOle(0, 128, 0));
            m_b->setCaption(QStringLiteral("¡Encima!"));
        });
        quint64 antes = m_b->drawCount();
        mover(QPoint(40, 12));
        QCOMPARE(m_b->drawCount() - antes, quint64(1));
        // The ring at (0,0) shows the green hover colour written in the handler.
        QCOMPARE(m_b->grab().toImage().pixelColor(0, 0), QColor(0, 128, 0));

        antes = m_b->drawCount();
        m_b->setTextColor(rgbOle(0, 0, 0));
        m_b->setHoverColor(rgbOle(255, 128, 0));
        m_b->setCaption(QStringLiteral("Ver Saldo"));
        // Outside a handler each write draws, three in all.
        QCOMPARE(m_b->drawCount() - antes, quint64(3));

        antes = m_b->drawCount();
        m_b->setNoRefresh(true);
        m_b->setTextColor(rgbOle(0, 0, 255));
        m_b->setNoRefresh(false);
        // Turning NoRefresh off again draws nothing by itself; the Refresh below draws once.
        QCOMPARE(m_b->drawCount(), antes);
        m_b->Refresh();
        QCOMPARE(m_b->drawCount() - antes, quint64(1));
    }

    void writes_notify_by_name()
    {
        QSignalSpy cambios(m_b, &XPButton::PropertyChanged);
        m_b->setTextAlignH(2);
        m_b->setPicture(solida(3, 3, Qt::red));
        m_b->setNoRefresh(false);
        // TextAlignH and Picture each raise PropertyChanged with their name; the NoRefresh write
        // adds none.
        QCOMPARE(cambios.count(), 2);
        QCOMPARE(cambios.at(0).at(0).toString(), QStringLiteral("TextAlignH"));
        QCOMPARE(cambios.at(1).at(0).toString(), QStringLiteral("Picture"));
    }

    void nothing_is_drawn_before_the_first_show()
    {
        XPButton b;
        b.resize(50, 20);
        b.ReadProperties({{"Caption", QStringLiteral("Publicar Lista Web")}});
        b.setHoverColor(rgbOle(255, 192, 128));
        // The widget is hidden, so neither ReadProperties nor the setter draws.
        QCOMPARE(b.drawCount(), quint64(0));
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        QVERIFY(b.drawCount() > 0);
    }

    void leave_notice_clears_hover_but_not_down()
    {
        QEvent leave(QEvent::Leave);
        registrar();
        QApplication::sendEvent(m_b, &leave);
        // Leave also carries the existing comment's reason: no MouseLeave without a prior move
        // over the button.
        QCOMPARE(m_eventos, QStringList{}); // no move over the button asked for it yet
        mover(QPoint(40, 12));
        enviar(QEvent::MouseButtonPress, QPoint(40, 12), Qt::LeftButton, Qt::LeftButton);
        registrar();
        QApplication::sendEvent(m_b, &leave);
        QCOMPARE(m_eventos, QStringList{"MouseLeave"});
        QVERIFY(!m_b->isHover());
        // Leave clears hover but keeps the held press.
        QVERIFY(m_b->isDown());
    }

    void pointer_over_and_away_through_the_window()
    {
        registrar();
        // Host point (50,22) is button point (40,12), since the button sits at (10,10); (150,60)
        // is outside its 10..89 by 10..33 span. QTRY polls until the moves are handled.
        QTest::mouseMove(m_host.get(), QPoint(50, 22));
        QTRY_VERIFY(m_b->isHover());
        QTest::mouseMove(m_host.get(), QPoint(150, 60));
        QTRY_VERIFY(!m_b->isHover());
        QCOMPARE(m_eventos, (QStringList{"MouseMove 0", "MouseEnter", "MouseLeave"}));
    }

    void old_systems_track_by_capture()
    {
        // Installs windowsViejo, so IsOldWindows is true and hover is tracked by the button
        // grabbing the mouse, as the mouseGrabber check shows.
        modXPButton::setVersionQuery(&windowsViejo);
        QVERIFY(modXPButton::IsOldWindows());
        registrar();
        mover(QPoint(40, 12));
        QCOMPARE(QWidget::mouseGrabber(), m_b);
        QCOMPARE(m_eventos, (QStringList{"MouseMove 0", "MouseEnter"}));
        // Exactly on the width and height still counts as inside.
        mover(QPoint(80, 24));
        QVERIFY(m_b->isHover());
        registrar();
        // One column past the width, so the button leaves and gives up the grab.
        mover(QPoint(81, 12));
        QCOMPARE(m_eventos, (QStringList{"MouseMove 0", "MouseLeave"}));
        QVERIFY(QWidget::mouseGrabber() != m_b);
        // A release runs the move handling once more, which only raises MouseMove.
        mover(QPoint(40, 12));
        enviar(QEvent::MouseButtonPress, QPoint(40, 12), Qt::LeftButton, Qt::LeftButton);
        registrar();
        enviar(QEvent::MouseButtonRelease, QPoint(40, 12), Qt::LeftButton, Qt::NoButton);
        // Under capture a release also runs the move handling, which adds MouseMove with button 1
        // after Click.
        QCOMPARE(m_eventos, (QStringList{"MouseUp 1", "Click", "MouseMove 1"}));
        // The move back over the button took the grab again; releasing it keeps the grab from
        // outliving the test.
        m_b->releaseMouse();
    }

    void stored_properties()
    {
        // Defaults when nothing is stored.
        XPButton nuevo(m_host.get());
        nuevo.setObjectName(QStringLiteral("XPButton3"));
        nuevo.ReadProperties({});
        // With nothing stored, the caption defaults to the object name.
        QCOMPARE(nuevo.Caption(), QStringLiteral("XPButton3"));
        QVERIFY(nuevo.Enabled());
        QCOMPARE(nuevo.TextColor(), OleColor(0x80000012));
        QCOMPARE(nuevo.HoverColor(), OleColor(0x8000000D));
        QCOMPARE(nuevo.BackgroundColor(), OleColor(0x8000000F));
        QCOMPARE(nuevo.PictureAlignH(), 0);

        // Round trip of every value, one unreadable value skipped without stopping the rest.
        m_b->setPicture(solida(5, 3, Qt::red));
        m_b->setTextAlignH(2);
        m_b->setPictureAlignH(1);
        m_b->setIsPressed(true);
        XPButton::PropertyBag bag = m_b->WriteProperties();
        // WriteProperties writes 16 entries.
        QCOMPARE(bag.size(), 16);
        // An unreadable colour text: the read skips it, so HoverColor keeps nuevo's default
        // 0x8000000D while the other entries load.
        bag.insert(QStringLiteral("HoverColor"), QStringLiteral("naranja"));
        nuevo.ReadProperties(bag);
        QCOMPARE(nuevo.Caption(), QStringLiteral("Ver Saldo"));
        QCOMPARE(nuevo.BackgroundColor(), OleColor(0x00FFFFFF));
        QCOMPARE(nuevo.HoverColor(), OleColor(0x8000000D));
        QCOMPARE(nuevo.TextAlignH(), 2);
        QCOMPARE(nuevo.PictureAlignH(), 1);
        QVERIFY(nuevo.IsPressed());
        QCOMPARE(nuevo.Picture().size(), QSize(5, 3));

        // A stored "Enabled" false sets what the drawing uses, not the window.
        nuevo.ReadProperties({{"Enabled", false}, {"TextColor", -2147483630LL}});
        // Enabled() follows the stored false while isEnabled() stays true; only setEnabled changes
        // the widget itself.
        QVERIFY(!nuevo.Enabled());
        QVERIFY(nuevo.isEnabled());
        QCOMPARE(nuevo.TextColor(), OleColor(0x80000012));
        nuevo.setEnabled(false);
        QVERIFY(!nuevo.isEnabled());
    }

private:
    QStringList registrar()
    {
        m_eventos.clear();
        // Drops every connection from the button to this object, including ones a test made
        // itself, so tests must connect their own handlers after calling it.
        disconnect(m_b, nullptr, this, nullptr);
        // Builds a handler that logs the signal's name and its button argument, e.g. "MouseDown
        // 1".
        auto raton = [this](const char *nombre) {
            return [this, nombre](short &button, short &, float &, float &) {
                m_eventos << QStringLiteral("%1 %2").arg(QLatin1String(nombre)).arg(button);
            };
        };
        connect(m_b, &XPButton::MouseDown, this, raton("MouseDown"));
        connect(m_b, &XPButton::MouseMove, this, raton("MouseMove"));
        connect(m_b, &XPButton::MouseUp, this, raton("MouseUp"));
        connect(m_b, &XPButton::MouseEnter, this, [this] { m_eventos << "MouseEnter"; });
        connect(m_b, &XPButton::MouseLeave, this, [this] { m_eventos << "MouseLeave"; });
        connect(m_b, &XPButton::Click, this, [this] { m_eventos << "Click"; });
        connect(m_b, &XPButton::DblClick, this, [this] { m_eventos << "DblClick"; });
        // Returns a copy of the log, which is now empty.
        return m_eventos;
    }
    void enviar(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        // Local and global positions come from the same point, and sendEvent delivers to m_b
        // whatever the point, so positions outside the button still reach it.
        QMouseEvent e(type, QPointF(at), m_b->mapToGlobal(QPointF(at)), button, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(m_b, &e);
    }
    // A move with no button held, as a hovering pointer makes.
    void mover(QPoint at) { enviar(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); }

    std::unique_ptr<QWidget> m_host;
    XPButton *m_b = nullptr;
    // The signals raised, in order, as logged by the handlers registrar connects.
    QStringList m_eventos;
};

CVM_TEST_MAIN(tst_XPButton)
#include "tst_xpbutton.moc"
