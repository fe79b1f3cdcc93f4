#include "Entorno.h"

#include "scheduler/AnadidoProgramados.h"
#include "scheduler/Programados.h"
#include "shell/mdoMain.h"
#include "support/TestMain.h"

// The editor's rules reached without the editor: the cases its window cannot reach cheaply.
class tst_programados final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { m_e.reset(new Entorno); }
    void cleanup() { m_e.reset(); }

    // A choice longer than a slice is written a slice per transaction and stored whole, with no
    // mark of the addition left behind.
    void longChoiceStoredWhole()
    {
        Entorno::contactosDePrueba();
        QList<programados::Destino> destinos;
        const int n = anadido::kFilasPorTramo * 2 + 10;
        for (int i = 0; i < n; ++i)
            destinos.append({QStringLiteral("0034600000001"), QStringLiteral("Ana")});
        const programados::Agregado r = programados::AgregarMensajes(
            cnBaseDatos(), 7, QStringLiteral("Largo"), destinos, QStringLiteral("Hola"), false);
        QVERIFY(!r.sinFila);
        QVERIFY(r.fallo.isEmpty());
        QCOMPARE(
            Entorno::scalar(QStringLiteral("select count(*) from AboAuto where Automatico = 7"))
                .toInt(),
            n);
        QVERIFY(!anadido::Pendiente(cnBaseDatos()));
        QVERIFY(Entorno::scalar(QStringLiteral("select count(*) from AnadidosEnvios")).toInt() ==
                0);
    }

    // A new send gets its row with the messages; a later call renames the row and adds more.
    void agregarMensajes()
    {
        Entorno::contactosDePrueba();
        const QList<programados::Destino> ana{
            {QStringLiteral("0034600000001"), QStringLiteral("Ana")}};
        programados::Agregado r = programados::AgregarMensajes(
            cnBaseDatos(), 7, QStringLiteral("Uno"), ana, QStringLiteral("Hola"), true);
        QVERIFY(!r.sinFila);
        QVERIFY(!r.habiaFila);
        QVERIFY(r.fallo.isEmpty());

        const QList<programados::Destino> luis{
            {QStringLiteral("+34600000002"), QStringLiteral("Luis")}};
        r = programados::AgregarMensajes(cnBaseDatos(), 7, QStringLiteral("Dos"), luis,
                                         QStringLiteral("Adiós"), false);
        QVERIFY(r.habiaFila);
        QCOMPARE(Entorno::scalar(QStringLiteral("select Nombre from Automaticos where Codigo=7"))
                     .toString(),
                 QStringLiteral("Dos"));
        QStringList textos;
        for (const programados::Mensaje &m : programados::Mensajes(cnBaseDatos(), 7))
            textos << m.alias + QLatin1Char('|') + m.mensaje;
        QCOMPARE(textos,
                 (QStringList{QStringLiteral("Luis|Adiós"), QStringLiteral("Ana|Ana, Hola")}));
        QVERIFY(programados::NombreOcupado(cnBaseDatos(), QStringLiteral("Dos"), 8));
        QVERIFY(!programados::NombreOcupado(cnBaseDatos(), QStringLiteral("Dos"), 7));
    }

private:
    std::unique_ptr<Entorno> m_e;
};

CVM_TEST_GUILESS_MAIN(tst_programados)
#include "tst_programados.moc"
