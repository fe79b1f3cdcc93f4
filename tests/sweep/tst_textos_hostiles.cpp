// One table of hostile texts through every path that stores a text: each is stored exactly as
// typed, or refused with the program's own message where a limit applies (a text the platform
// is sent holds only characters its requests can carry), and the schema and the file come out
// as they went in.
#include "../support/EntornoBase.h"
#include "../support/TextosHostiles.h"

#include "accounts/mdoCanales.h"
#include "addressbook/Agenda.h"
#include "addressbook/Destinatarios.h"
#include "controls/ListaModel.h"
#include "runtime/Forms.h"
#include "scheduler/ui/frmNewMenAuto2.h"
#include "sending/Outbox.h"
#include "sending/ui/frmHEnvios.h"
#include "sending/ui/frmMenPro.h"
#include "shell/mdoImport.h"
#include "support/Ciclo.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <algorithm>

namespace {

// The schema as SQLite keeps it, and the file's own check.
QStringList esquema()
{
    QStringList out;
    const db::Recordset rs = cnBaseDatos().query(
        QStringLiteral("select type || ' ' || name || ': ' || ifnull(sql, '') from "
                       "sqlite_master order by type, name"));
    for (const QVariantList &row : rs.rows())
        out << row.at(0).toString();
    out << cnBaseDatos().scalar(QStringLiteral("pragma integrity_check")).toString();
    return out;
}

struct Entorno : EntornoBase
{
    QStringList antes;

    Entorno() : EntornoBase(QDateTime(QDate(2026, 12, 14), QTime(10, 0)))
    {
        copiarBase(QStringLiteral(CVM_BINARY_DIR "/bin/mensajes.mdb"));
        exec(QStringLiteral("insert into Canales (Canal, Nombre, Usuario, Clave, Saldo, "
                            "Principal, Remitente) values (3, 'Empresa', 'u', 'c', 10, 1, '')"));
        antes = esquema();
    }
    ~Entorno()
    {
        for (QWidget *w : runtime::Forms::loaded())
            delete w;
        QApplication::processEvents();
    }
    QString fichero(const QByteArray &bytes) const
    {
        const QString path = dir.filePath(QStringLiteral("entrada.txt"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write the import file");
        return path;
    }
};

// Can the platform's requests carry it (ISO-8859-1)?
bool viaja(const QString &texto)
{
    return std::all_of(texto.cbegin(), texto.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
}

} // namespace

class tst_textos_hostiles final : public QObject
{
    Q_OBJECT

    std::unique_ptr<Entorno> m_e;

private Q_SLOTS:
    // The one table: every path below runs for every text.
    void initTestCase_data()
    {
        QTest::addColumn<QString>("texto");
        for (const cvm::test::TextoHostil &t : cvm::test::textosHostiles())
            QTest::newRow(t.nombre) << t.texto;
    }

    void init() { m_e.reset(new Entorno); }
    void cleanup()
    {
        if (m_e)
            QCOMPARE(esquema(), m_e->antes);
        m_e.reset();
    }

    // The send window's add: the message box's whole text.
    void sendWindowQueue()
    {
        QFETCH_GLOBAL(QString, texto);
        const outbox::Resultado r =
            outbox::Anadir(cnBaseDatos(), QStringLiteral("612345678"), texto, 3, false);
        if (!viaja(texto)) {
            QCOMPARE(r.encolados, 0);
            QCOMPARE(r.rechazados, QStringLiteral("612345678"));
            return;
        }
        QCOMPARE(r.encolados, 1);
        QCOMPARE(Entorno::scalar(QStringLiteral("select Mensaje from envios")).toString(), texto);
    }

    // An import line's message is its last field: it keeps any ";" of its own.
    void importedMessage()
    {
        QFETCH_GLOBAL(QString, texto);
        QVERIFY(importacionEntera(m_e->fichero("3;612345678;" + texto.toUtf8() + "\r\n"), false,
                                  false, QStringLiteral("-1"), false));
        QCOMPARE(Entorno::scalar(QStringLiteral("select Mensaje from envios")).toString(),
                 viaja(texto) ? texto : QString());
    }

    // A contact's name from a contacts file, on two numbers, and the first number again: that
    // one is refused after the name lookup, whatever pattern characters the name holds.
    void importedContactName()
    {
        QFETCH_GLOBAL(QString, texto);
        if (texto.contains(QLatin1Char(';')))
            QSKIP("\";\" separates the fields of a contacts line");
        QByteArray lineas;
        for (const char *numero : {"612345678", "612345679", "612345678"})
            lineas += numero + (";" + texto.toUtf8()) + "\r\n";
        QVERIFY(importacionEntera(m_e->fichero(lineas), true, false, QStringLiteral("-1"), true));
        QCOMPARE(Entorno::rows(QStringLiteral("select alias from Abonados order by Codigo")),
                 viaja(texto) ? QStringList(2, texto) : QStringList());
    }

    // The account editor: name, user, password and sender as typed.
    void accountEditor()
    {
        QFETCH_GLOBAL(QString, texto);
        Canales::DatosEditor d;
        d.nombre = texto;
        d.usuario = texto;
        d.clave = texto;
        d.remitente = texto;
        d.host = QStringLiteral("HTTP://sms.example");
        Canales::InsertarDesdeEditor(7, d, QStringLiteral("5"));
        const db::Recordset rs = cnBaseDatos().query(
            QStringLiteral("select Nombre, Usuario, Clave, Remitente from Canales where Canal=7"));
        QCOMPARE(rs.RecordCount(), 1);
        QCOMPARE(rs.text(QStringLiteral("Nombre")), texto);
        QCOMPARE(rs.text(QStringLiteral("Usuario")), texto);
        QCOMPARE(rs.text(QStringLiteral("Remitente")), texto);
        QCOMPARE(Canales::ClaveLegible(rs.field(QStringLiteral("Clave"))), texto);
    }

    // A predefined text: 160 characters at most, apostrophes written as acute accents.
    void predefinedText()
    {
        QFETCH_GLOBAL(QString, texto);
        runtime::Forms::run(QStringLiteral("frmMenPro.Show"));
        frmMenPro *w = runtime::Forms::find<frmMenPro>();
        QVERIFY(w);
        m_e->dialogs.queueInput(texto);
        w->cmdAdd->click();
        if (!viaja(texto)) {
            QVERIFY(m_e->dialogs.texts().value(0).startsWith(
                QStringLiteral("El texto contiene el carácter «")));
            QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from MenPro")).toInt(), 0);
            return;
        }
        if (texto.size() > 160) {
            QCOMPARE(m_e->dialogs.texts(),
                     QStringList{QStringLiteral("El nombre introducido es demasiado grande")});
            QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from MenPro")).toInt(), 0);
            return;
        }
        QVERIFY(m_e->dialogs.messages.isEmpty());
        QCOMPARE(Entorno::scalar(QStringLiteral("select Texto from MenPro")).toString(),
                 QString(texto).replace(QLatin1Char('\''), QChar(0x00B4)));
    }

    // The history's resend queues the row's text again, not what the list shows of it.
    void historyResend()
    {
        QFETCH_GLOBAL(QString, texto);
        Entorno::exec(QStringLiteral("insert into HEnvios (Abonado, Registro, Mensaje, Resultado, "
                                     "Canal, crem) values ('0034612345678', ?, ?, 'Enviado', 3, "
                                     "'Empresa')"),
                      {QDateTime(QDate(2026, 12, 1), QTime(9, 0)), texto});
        runtime::Forms::run(QStringLiteral("frmHEnvios.Show"));
        frmHEnvios *w = runtime::Forms::find<frmHEnvios>();
        QVERIFY(w);
        w->completarCarga();
        w->ListView1->selectionModel()->select(w->modelo->index(0, 0),
                                               QItemSelectionModel::ClearAndSelect |
                                                   QItemSelectionModel::Rows);
        m_e->dialogs.queueAnswer(runtime::Answer::Yes);
        m_e->dialogs.queueAnswer(runtime::Answer::OK);
        w->XPButton2->click();
        QCOMPARE(Entorno::scalar(QStringLiteral("select Mensaje from envios")).toString(),
                 viaja(texto) ? texto : QString());
    }

    // The contact editor's save: name and comment as typed.
    void addressBookContact()
    {
        QFETCH_GLOBAL(QString, texto);
        const agenda::Guardado g = agenda::GuardarContacto(
            cnBaseDatos(), {QStringLiteral("0034612345678"), texto, texto, 3}, true, {});
        QCOMPARE(int(g.fallo), int(agenda::FalloGuardar::Ninguno));
        QCOMPARE(Entorno::rows(QStringLiteral("select Alias, Comentario from Abonados")),
                 QStringList{texto + QLatin1Char('|') + texto});
    }

    // A name typed in the send window finds its own contact: quotes, "%" and "_" are letters
    // there, not patterns that reach another contact.
    void contactFoundByName()
    {
        QFETCH_GLOBAL(QString, texto);
        QString parecido = texto;
        parecido.replace(QLatin1Char('%'), QLatin1Char('x'))
            .replace(QLatin1Char('_'), QLatin1Char('x'));
        parecido += QLatin1Char('x');
        for (const auto &[codigo, alias] : {std::pair{QStringLiteral("0034600000001"), parecido},
                                            std::pair{QStringLiteral("0034612345678"), texto}})
            QCOMPARE(
                int(agenda::GuardarContacto(cnBaseDatos(), {codigo, alias, {}, 3}, true, {}).fallo),
                int(agenda::FalloGuardar::Ninguno));
        QCOMPARE(destinatarios::BuscarAlias(cnBaseDatos(), texto), QStringLiteral("0034612345678"));
    }

    // A programmed send's name, written when its editor closes; the box holds what it can.
    void programmedSendName()
    {
        QFETCH_GLOBAL(QString, texto);
        Entorno::exec(QStringLiteral("insert into Automaticos (Codigo, Nombre, TareaProgramada) "
                                     "values (1, 'Programado', 0)"));
        frmNewMenAuto2 w;
        w.setCodigo(1);
        w.txtNombre->setText(texto);
        const QString escrito = w.txtNombre->text();
        QCOMPARE(escrito, texto.left(w.txtNombre->maxLength()));
        w.XPButton2->click();
        QCOMPARE(Entorno::scalar(QStringLiteral("select Nombre from Automaticos")).toString(),
                 escrito);
    }

    // A recipient's own text in a programmed send.
    void programmedSendRecipientText()
    {
        QFETCH_GLOBAL(QString, texto);
        Entorno::exec(QStringLiteral("insert into Automaticos (Codigo, Nombre, TareaProgramada) "
                                     "values (1, 'Programado', 0)"));
        Entorno::exec(QStringLiteral("insert into AboAuto (Automatico, Abonado, Mensaje) values "
                                     "(1, '0034612345678', 'antes')"));
        const qint64 id = cnBaseDatos().lastInsertId();
        frmNewMenAuto2 w;
        w.setCodigo(1);
        w.frmAux2_changeMensaje(id, texto);
        QCOMPARE(Entorno::scalar(QStringLiteral("select Mensaje from AboAuto")).toString(), texto);
    }
};

CVM_TEST_MAIN(tst_textos_hostiles)
#include "tst_textos_hostiles.moc"
