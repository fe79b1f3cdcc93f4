// A picture of the send window with queued rows, for people to look at:
// shot_frmenvio OUT.png  saves it and ends; with --mostrar the window stays up.
#include "controls/crtAutoComplete.h"
#include "runtime/Forms.h"
#include "runtime/ProgramFolder.h"
#include "runtime/ScriptedDialogs.h"
#include "runtime/Settings.h"
#include "sending/ui/frmEnvio.h"
#include "shell/mdoMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool mostrar = args.contains(QStringLiteral("--mostrar"));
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
    for (int i = 0; i < 14; ++i)
        c.execute(QStringLiteral("insert into envios (abonado, mensaje, intento, registro, canal) "
                                 "values (?, ?, 2, ?, ?)"),
                  {QStringLiteral("0034600%1").arg(100000 + i * 7919),
                   QString::fromUtf8(mensajes[i % 4]),
                   QStringLiteral("2024-03-05 10:%1:%2")
                       .arg(10 + i, 2, 10, QLatin1Char('0'))
                       .arg((i * 13) % 60, 2, 10, QLatin1Char('0')),
                   1 + i % 2});

    runtime::Forms::run(QStringLiteral("frmEnvio.Show"));
    frmEnvio *w = runtime::Forms::find<frmEnvio>();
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
        QDir().mkpath(QFileInfo(salida).absolutePath());
        QApplication::exit(w->grab().save(salida) ? 0 : 1);
    });
    return QApplication::exec();
}
