// Pictures of the address book windows, for people to look at:
// shot_agenda frmAbonados|frmNewUser|frmNewUserLargo|frmUserGroup|frmGrupos|frmSeleccion|
//             frmSeleccionMensaje|frmSubirListaWeb [OUT.png]
// saves the window's picture when OUT.png is given, else keeps it up until closed.
#include "addressbook/ui/frmAbonados.h"
#include "addressbook/ui/frmGrupos.h"
#include "addressbook/ui/frmNewUser.h"
#include "addressbook/ui/frmSeleccionMensaje.h"
#include "addressbook/ui/frmSubirListaWeb.h"
#include "addressbook/ui/frmUserGroup.h"
#include "shell/mdoMain.h"
#include "tests/support/EntornoBase.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

// Fills a copy of the database with two accounts, eight contacts, three lists and four
// memberships. It then shows the window named by the first argument, or frmAbonados when the
// argument is missing or matches no name.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString ventana = args.value(1, QStringLiteral("frmAbonados"));
    const QString salida = args.value(2);
    EntornoBase entorno(QDateTime::currentDateTime());
    // The rows below go into this copy, not into the built database.
    entorno.copiarBase(QStringLiteral(CVM_BINARY_DIR "/bin/mensajes.mdb"));
    db::Connection &c = cnBaseDatos();
    // Account 1 is the principal one, and every contact below is on account 1 or 2.
    c.execute(QStringLiteral("insert into Canales (Canal, Nombre, Saldo, Principal) values "
                             "(1, 'Empresa', 1250, 1), (2, 'Avisos', 80, 0)"));
    // Each row holds number, alias, comment and account, in the column order of Abonados; the
    // account is turned into an int when inserted.
    const char *contactos[][4] = {{"0034600111222", "Ana Martín", "Cliente desde 2019", "1"},
                                  {"0034611222333", "Andrés López", "", "1"},
                                  {"0034622333444", "Luis García", "Proveedor", "2"},
                                  {"0034633444555", "María Pérez", "Pedido pendiente", "1"},
                                  {"0034644555666", "Pedro Sánchez", "", "2"},
                                  {"0034655666777", "Lucía Fernández", "Prefiere mañanas", "1"},
                                  {"0033612345678", "Jean Dupont", "Francia", "1"},
                                  {"0034677888999", "Carmen Ruiz", "", "1"}};
    for (const auto &k : contactos)
        c.execute(QStringLiteral("insert into Abonados values (?,?,?,?)"),
                  {QString::fromUtf8(k[0]), QString::fromUtf8(k[1]), QString::fromUtf8(k[2]),
                   QString::fromUtf8(k[3]).toInt()});
    // List 2 gets no members, so the windows also show an empty list.
    c.execute(QStringLiteral("insert into Grupos values (0, 'Clientes'), (1, 'Proveedores'), "
                             "(2, 'Ofertas de verano')"));
    // List 0 has three members and list 1 has one.
    c.execute(QStringLiteral("insert into AboGrup values ('0034600111222', 0), "
                             "('0034633444555', 0), ('0034655666777', 0), ('0034622333444', 1)"));

    // Owns the chosen window, which is deleted when main returns after exec.
    std::unique_ptr<QWidget> w;
    if (ventana == QLatin1String("frmNewUser")) {
        auto *editor = new frmNewUser;
        // The contact being edited exists in the rows above and belongs to list 0; msLoad runs
        // after EditarContacto.
        editor->EditarContacto(QStringLiteral("0034633444555"), 1, QStringLiteral("María Pérez"),
                               QStringLiteral("Pedido pendiente"));
        editor->msLoad();
        w.reset(editor);
    } else if (ventana == QLatin1String("frmNewUserLargo")) {
        // An imported contact longer than the boxes take while typing.
        const QString codigo = QStringLiteral("00447700900123456");
        const QString alias =
            QStringLiteral("Nombre de contacto importado de un fichero de 52 ch.");
        // The long contact is stored and put in list 1 before the editor opens.
        c.execute(QStringLiteral("insert into Abonados values (?,?,'',1)"), {codigo, alias});
        c.execute(QStringLiteral("insert into AboGrup values (?, 1)"), {codigo});
        auto *editor = new frmNewUser;
        editor->EditarContacto(codigo, 1, alias, QString());
        editor->msLoad();
        w.reset(editor);
    } else if (ventana == QLatin1String("frmSeleccion")) {
        w.reset(new frmSeleccion);
    } else if (ventana == QLatin1String("frmSeleccionMensaje")) {
        auto *picker = new frmSeleccionMensaje;
        // Fills the message box with 160 characters.
        picker->txtMensaje->setPlainText(QString(160, QLatin1Char('x')));
        w.reset(picker);
    } else if (ventana == QLatin1String("frmSubirListaWeb")) {
        auto *publicar = new frmSubirListaWeb;
        // Publishes list 0, the one with three members; iGrupo is set before msCargarDatos reads
        // the data.
        publicar->iGrupo = 0;
        publicar->msCargarDatos();
        w.reset(publicar);
    } else if (ventana == QLatin1String("frmUserGroup")) {
        auto *editor = new frmUserGroup;
        editor->NombreLista = QStringLiteral("Clientes");
        editor->NumeroLista = 0;
        editor->msCargarUsuariosParaGrupo();
        w.reset(editor);
    } else if (ventana == QLatin1String("frmGrupos")) {
        w.reset(new frmGrupos);
    } else {
        w.reset(new frmAbonados);
    }
    w->show();
    // Without OUT.png the window stays up, and exec returns when the user closes it.
    if (!salida.isEmpty())
        QTimer::singleShot(500, [&] {
            // The half-second delay lets the window paint before grab. The lambda holds w and
            // salida by reference, and both live until exec returns.
            w->grab().save(salida);
            app.quit();
        });
    return app.exec();
}
