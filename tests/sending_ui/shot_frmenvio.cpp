// A picture of the send window with queued rows, for people to look at:
// shot_frmenvio OUT.png  saves it and ends; with --mostrar the window stays up. Next to it,
// OUT_botones.png shows the balance and top-up buttons in their four looks, four times enlarged.
// With --historico it shows the sent history at its first size instead, with --diaria the
// schedule control on its daily panel.
#include "controls/XPButton.h"
#include "controls/crtAutoComplete.h"
#include "runtime/Forms.h"
#include "runtime/ProgramFolder.h"
#include "runtime/ScriptedDialogs.h"
#include "runtime/Settings.h"
#include "scheduler/ui/ctrScheduledTask.h"
#include "sending/ui/frmEnvio.h"
#include "sending/ui/frmHEnvios.h"
#include "shell/mdoMain.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

namespace {

void raton(XPButton *b, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    // The look only: the window's own handlers would query the platform.
    const QSignalBlocker quieto(b);
    // The event goes to the button's centre, given in both local and screen coordinates.
    const QPointF at(b->width() / 2.0, b->height() / 2.0);
    QMouseEvent e(type, at, b->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(b, &e);
}

// Each look of the two buttons, one row per look, as the user sees them.
QImage cuatroAspectos(XPButton *saldo, XPButton *recarga)
{
    const int escala = 4;
    // With 100x30 buttons the cell is 400x120, so the sheet is 950x510: two cells, a 120-pixel
    // label column and a 30-pixel margin.
    const QSize celda = saldo->size().expandedTo(recarga->size()) * escala;
    const QStringList nombres{"normal", "hover", "pressed", "disabled"};
    QImage hoja(QSize(celda.width() * 2 + 120, celda.height() * 4) + QSize(30, 30),
                QImage::Format_RGB32);
    hoja.fill(QColor(236, 236, 236));
    QPainter p(&hoja);
    for (int fila = 0; fila < 4; ++fila) {
        int columna = 0;
        // Each row draws the balance button in column 0 and the top-up button in column 1.
        for (XPButton *b : {saldo, recarga}) {
            // The states build up over the rows: the hover move is never undone, and the disabled
            // row still has the press applied.
            if (fila == 1)
                raton(b, QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
            if (fila == 2)
                raton(b, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
            if (fila == 3)
                b->setEnabled(false);
            const QImage img = b->grab().toImage();
            // The grab is drawn into a rect four times the button's size, which enlarges it.
            // Column 1 starts at 130 + celda.width() + 10.
            p.drawImage(
                QRect(QPoint(120 + 10 + columna * (celda.width() + 10), 10 + fila * celda.height()),
                      b->size() * escala),
                img);
            ++columna;
        }
        p.drawText(QRect(10, 10 + fila * celda.height(), 110, celda.height()), Qt::AlignVCenter,
                   nombres.at(fila));
    }
    // Re-enabling and releasing both buttons returns them to their normal look for the window
    // itself.
    for (XPButton *b : {saldo, recarga}) {
        b->setEnabled(true);
        raton(b, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    }
    return hoja;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool mostrar = args.contains(QStringLiteral("--mostrar"));
    // The first argument is the output path unless it starts with "--". So "shot_frmenvio
    // --mostrar" falls back to the default path under the build folder.
    const QString salida = args.size() > 1 && !args.at(1).startsWith(QLatin1String("--"))
                               ? args.at(1)
                               : QStringLiteral(CVM_BINARY_DIR "/screenshots/frmEnvio.png");
    QTemporaryDir dir;
    runtime::setProgramFolder(dir.path());
    runtime::Settings::setFolder(dir.filePath(QStringLiteral("config")));
    runtime::ScriptedDialogs dialogos;
    const QString ruta = dir.filePath(QStringLiteral("mensajes.mdb"));
    QFile::copy(QStringLiteral(CVM_BINARY_DIR "/bin/mensajes.mdb"), ruta);
    QFile::setPermissions(ruta, QFile::ReadOwner | QFile::WriteOwner);
    // A database that cannot be opened ends the program with status 1, before any window exists.
    if (!cnBaseDatos().open(ruta))
        return 1;
    db::Connection &c = cnBaseDatos();
    c.execute(QStringLiteral(
        "insert into Canales (Canal, Nombre, Saldo, Principal, Remitente, tini, tfin) values "
        "(1, 'Empresa', 1250, 1, 'Tienda', '', ' -Tienda'), (2, 'Avisos', 80, 0, '', '', '')"));
    c.execute(QStringLiteral("insert into Abonados (Codigo, Alias, Comentario, Canal) values "
                             "('0034600111222', 'Ana', '', 1), ('0034611222333', 'Andrés', '', 1), "
                             "('0034622333444', 'Luis', '', 1)"));
    const char *mensajes[] = {"Su pedido está listo para recoger.",
                              "Recordatorio: cita mañana "
                              "a las 10:30.",
                              "¡Rebajas este fin de semana!", "Código de verificación: 482913"};
    // Row 5, for example, gets number 0034600139595, the second message, time 10:15:05 (65 mod 60)
    // and channel 2. The rows alternate between the two channels.
    for (int i = 0; i < 14; ++i)
        c.execute(QStringLiteral("insert into envios (abonado, mensaje, intento, registro, canal) "
                                 "values (?, ?, 2, ?, ?)"),
                  {QStringLiteral("0034600%1").arg(100000 + i * 7919),
                   QString::fromUtf8(mensajes[i % 4]),
                   QStringLiteral("2024-03-05 10:%1:%2")
                       .arg(10 + i, 2, 10, QLatin1Char('0'))
                       .arg((i * 13) % 60, 2, 10, QLatin1Char('0')),
                   1 + i % 2});

    if (args.contains(QStringLiteral("--historico")) || args.contains(QStringLiteral("--diaria"))) {
        QWidget *otra = nullptr;
        if (args.contains(QStringLiteral("--historico"))) {
            for (int i = 0; i < 14; ++i)
                c.execute(QStringLiteral("insert into HEnvios (Abonado, Registro, Mensaje, "
                                         "Resultado, Canal, crem) values (?, ?, ?, 'Enviado', 1, "
                                         "'Empresa (Tienda)')"),
                          {i % 3 ? QStringLiteral("0034600%1").arg(100000 + i * 7919)
                                 : QStringLiteral("00491701234567%1").arg(100 + i),
                           QStringLiteral("2026-12-14 19:%1:00").arg(10 + i),
                           QString::fromUtf8(mensajes[i % 4])});
            auto *h = new frmHEnvios;
            h->resize(h->sizeHint());
            otra = h;
        } else {
            auto *t = new ctrScheduledTask;
            // The second entry of the type combo is what --diaria asks for.
            t->cmbTipoTask->setCurrentIndex(1);
            otra = t;
        }
        otra->show();
        if (mostrar)
            return QApplication::exec();
        // The grab waits 300 ms in the event loop after show. The exit status is 0 only if the
        // image was saved.
        QTimer::singleShot(300, [&] { QApplication::exit(otra->grab().save(salida) ? 0 : 1); });
        return QApplication::exec();
    }

    runtime::Forms::run(QStringLiteral("frmEnvio.Show"));
    frmEnvio *w = runtime::Forms::find<frmEnvio>();
    // A send window that did not open ends the program with status 1.
    if (!w)
        return 1;
    w->crtAutoComplete1->setTexto(QStringLiteral("Ana;Luis;600999888"));
    w->txtMensaje->setPlainText(QStringLiteral("Hola, les recordamos que mañana abrimos a las 9."));
    w->txtMensaje_cambiar();
    w->resize(900, 640);
    w->show();
    if (mostrar)
        return QApplication::exec();
    QTimer::singleShot(300, [&] {
        // The output folder is created first, since the default path may not exist yet.
        QDir().mkpath(QFileInfo(salida).absolutePath());
        QString botones = salida;
        // Puts "_botones" before the last dot: "out/envio.png" becomes "out/envio_botones.png".
        botones.insert(botones.lastIndexOf(QLatin1Char('.')), QLatin1String("_botones"));
        // If the window image fails to save, the button sheet is not made, and the status is 1
        // either way.
        const bool ok =
            w->grab().save(salida) && cuatroAspectos(w->cmdSaldo, w->cmdRecarga).save(botones);
        QApplication::exit(ok ? 0 : 1);
    });
    return QApplication::exec();
}
