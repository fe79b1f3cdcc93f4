// The publication window of a program whose library cannot be had: run from a folder of its own,
// with nothing registered, it publishes list 5 of the database in the program folder it is given
// as "Web" with the account the window offers, and prints each box it showed, one a line, with
// its line breaks as " | ".
#include "addressbook/ui/frmSubirListaWeb.h"
#include "runtime/ProgramFolder.h"
#include "runtime/ScriptedDialogs.h"
#include "runtime/Settings.h"
#include "runtime/automation.h"
#include "shell/Rutinas.h"
#include "shell/mdoMain.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QDir carpeta(QString::fromLocal8Bit(argv[1]));
    runtime::setProgramFolder(carpeta.path());
    runtime::Settings::setFolder(carpeta.filePath(QStringLiteral("hijo")));
    automation::registry::setPath(carpeta.filePath(QStringLiteral("hijo/classes.ini")));
    runtime::ScriptedDialogs dialogs;
    if (!cnBaseDatos().open(carpeta.filePath(QStringLiteral("mensajes.mdb"))))
        return 3;
    int codigo = 4;
    {
        frmSubirListaWeb w;
        w.iGrupo = 5;
        w.ltag->setText(QStringLiteral("Web"));
        w.cmdPublicar->click();
        QTimer mirar;
        QObject::connect(&mirar, &QTimer::timeout, [&] {
            if (RutinaEnCurso::enCurso() || dialogs.messages.isEmpty())
                return;
            codigo = 0;
            app.quit();
        });
        mirar.start(10);
        QTimer::singleShot(30000, &app, &QApplication::quit);
        app.exec();
    }
    for (QString texto : dialogs.texts()) {
        texto.replace(QStringLiteral("\r\n"), QStringLiteral(" | "));
        const QByteArray linea = texto.toUtf8() + '\n';
        std::fwrite(linea.constData(), 1, size_t(linea.size()), stdout);
    }
    cnBaseDatos().close();
    return codigo;
}
