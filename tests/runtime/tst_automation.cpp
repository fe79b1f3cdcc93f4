/*
 * Tests the automation layer, where Object wraps a Dispatch and passes reads, writes, reference
 * writes and calls on to it, with member names matched in any case. The tests cover in-out
 * arguments, which come back only through callInOut, and object references carried inside
 * QVariants. They also cover the class registry and creating objects from a library found through
 * that registry. init points the registry at a classes.ini in a temporary folder before every
 * test, and cleanup removes the two classes the tests add, so each test starts with neither class
 * registered.
 */
#include "runtime/automation.h"
#include "support/TestMain.h"

#include <QLibrary>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A class as the library writes them: members by name in any case, one in-out argument.
class Cuenta : public automation::Dispatch
{
public:
    // Item with exactly one argument gives ten times it, so Item(3) is 30; Detalle hands back the
    // stored reference through toVariant.
    QVariant get(const QString &name, QVariantList &args) override
    {
        if (automation::sameName(name, QStringLiteral("Saldo")))
            return m_saldo;
        if (automation::sameName(name, QStringLiteral("Item")) && args.size() == 1)
            return args[0].toInt() * 10;
        if (automation::sameName(name, QStringLiteral("Detalle")))
            return automation::toVariant(m_detalle);
        throw automation::Error{automation::kErrUnknownMember, name, className()};
    }
    void put(const QString &name, const QVariant &value, QVariantList &) override
    {
        if (!automation::sameName(name, QStringLiteral("Saldo")))
            throw automation::Error{automation::kErrUnknownMember, name, className()};
        m_saldo = value.toDouble();
    }
    // Only Detalle takes a reference, and it is kept as given, so a later read of Detalle gives
    // back that same object.
    void putRef(const QString &name, const automation::ObjectRef &value, QVariantList &) override
    {
        if (!automation::sameName(name, QStringLiteral("Detalle")))
            throw automation::Error{automation::kErrUnknownMember, name, className()};
        m_detalle = value;
    }
    // Cobrar(importe, resto): takes the amount and returns what is left through its second
    // argument.
    QVariant call(const QString &name, QVariantList &args) override
    {
        if (!automation::sameName(name, QStringLiteral("Cobrar")) || args.size() != 2)
            throw automation::Error{automation::kErrUnknownMember, name, className()};
        // Starting from Saldo 10, Cobrar(4, x) leaves 6, writes 6 into args[1] and returns true; a
        // further Cobrar(10, y) leaves -4 and returns false.
        m_saldo -= args[0].toDouble();
        args[1] = m_saldo;
        return m_saldo >= 0;
    }
    QString className() const override { return QStringLiteral("Prueba.Cuenta"); }

private:
    // Starts at 0 and may go negative, since Cobrar does not stop at zero.
    double m_saldo = 0;
    automation::ObjectRef m_detalle;
};

} // namespace

class tst_automation final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // m_dir is one folder for the whole test object, so the registry file outlives each test
        // and cleanup must remove its entries.
        QVERIFY(m_dir.isValid());
        automation::registry::setPath(m_dir.filePath(QStringLiteral("classes.ini")));
    }

    void membersAreFoundInAnyCase()
    {
        const automation::Object cuenta(std::make_shared<Cuenta>());
        cuenta.set(QStringLiteral("SALDO"), 12.5);
        QCOMPARE(cuenta.get(QStringLiteral("saldo")).toDouble(), 12.5);
        QCOMPARE(cuenta.get(QStringLiteral("sAlDo")).toDouble(), 12.5);
        QCOMPARE(cuenta.get(QStringLiteral("item"), {3}).toInt(), 30);
        try {
            // A name with one letter more than Saldo is not matched, so the match is on the whole
            // name.
            cuenta.get(QStringLiteral("Saldos"));
            QFAIL("no error raised");
        } catch (const automation::Error &e) {
            QCOMPARE(e.number, automation::kErrUnknownMember);
        }
    }

    void inOutArgumentsComeBack()
    {
        const automation::Object cuenta(std::make_shared<Cuenta>());
        cuenta.set(QStringLiteral("Saldo"), 10);
        QVariantList args{4, QVariant()};
        QCOMPARE(cuenta.callInOut(QStringLiteral("COBRAR"), args).toBool(), true);
        QCOMPARE(args.at(1).toDouble(), 6.0);
        // A plain call leaves the caller's arguments alone.
        QVariantList mine{10, 0};
        // call works on a copy of the arguments: Cobrar still takes 10 from 6, leaving -4, but
        // mine keeps its 0.
        QCOMPARE(cuenta.call(QStringLiteral("cobrar"), mine).toBool(), false);
        QCOMPARE(mine.at(1).toInt(), 0);
        QCOMPARE(cuenta.get(QStringLiteral("Saldo")).toDouble(), -4.0);
    }

    void objectReferencesTravelInsideVariants()
    {
        const automation::Object cuenta(std::make_shared<Cuenta>());
        const automation::Object detalle(std::make_shared<Cuenta>());
        detalle.set(QStringLiteral("Saldo"), 7);
        // setRef stores the Object's reference, and getObject under another case hands back the
        // same pointer.
        cuenta.setRef(QStringLiteral("detalle"), detalle);
        const automation::Object leido = cuenta.getObject(QStringLiteral("DETALLE"));
        QCOMPARE(leido.ref(), detalle.ref());
        QVERIFY(automation::isObject(cuenta.get(QStringLiteral("Detalle"))));
        QVERIFY(!automation::isObject(QVariant(3)));
        QVERIFY(!automation::toObject(QVariant(QStringLiteral("x"))));

        // A default Object holds no reference; any member access on it raises kErrObjectVariable.
        const automation::Object nada;
        try {
            nada.get(QStringLiteral("Saldo"));
            QFAIL("no error raised");
        } catch (const automation::Error &e) {
            QCOMPARE(e.number, automation::kErrObjectVariable);
        }
    }

    void registryAddsAndRemovesClasses()
    {
        // The entry must be absent at the start, which cleanup after the earlier tests ensures.
        QVERIFY(automation::registry::libraryFor(QStringLiteral("Prueba.Eco")).isEmpty());
        automation::registry::add(QStringLiteral("Prueba.Eco"), QStringLiteral("/x/libeco.so"));
        QCOMPARE(automation::registry::libraryFor(QStringLiteral("PRUEBA.ECO")),
                 QStringLiteral("/x/libeco.so"));
        automation::registry::remove(QStringLiteral("prueba.eco"));
        QVERIFY(automation::registry::libraryFor(QStringLiteral("Prueba.Eco")).isEmpty());
    }

    void createObjectOfAnUnservedClassFails()
    {
        // An unknown class and Prueba.Eco, which cleanup leaves unregistered, both fail with
        // kErrCannotCreate.
        for (const QString &progId :
             {QStringLiteral("NoExiste.Clase"), QStringLiteral("Prueba.Eco")}) {
            try {
                automation::CreateObject(progId);
                QFAIL("no error raised");
            } catch (const automation::Error &e) {
                QCOMPARE(e.number, automation::kErrCannotCreate);
            }
        }
        // Registered, but the library file is not there.
        automation::registry::add(QStringLiteral("Prueba.Eco"), m_dir.filePath("libnada.so"));
        // Only that some Error is raised is checked here, not its number.
        QVERIFY_THROWS_EXCEPTION(automation::Error,
                                 automation::CreateObject(QStringLiteral("Prueba.Eco")));
    }

    void createObjectLoadsTheRegisteredLibrary()
    {
        automation::registry::add(QStringLiteral("Prueba.Eco"), QStringLiteral(TESTSERVER_PATH));
        // The lower-case name finds the entry registered as Prueba.Eco, and the library at
        // TESTSERVER_PATH then builds an Eco.
        const automation::Object eco = automation::createObject(QStringLiteral("prueba.eco"));
        QVERIFY(!eco.isNull());
        eco.set(QStringLiteral("texto"), QStringLiteral("ab"));
        QVariantList args{3};
        QCOMPARE(eco.callInOut(QStringLiteral("REPETIR"), args).toString(),
                 QStringLiteral("ababab"));
        // Repetir doubled its argument inside the library, and callInOut copied the 6 back into
        // args.
        QCOMPARE(args.at(0).toInt(), 6);
        // A reference made inside the library is still an object on this side.
        const automation::Object otro = eco.getObject(QStringLiteral("Otro"));
        QVERIFY(!otro.isNull());
        QCOMPARE(otro.ref()->className(), QStringLiteral("Prueba.Eco"));
        // A class the library does not serve.
        automation::registry::add(QStringLiteral("Prueba.Otra"), QStringLiteral(TESTSERVER_PATH));
        // The library is found, but its cvGetClassObject answers 1 for any class other than
        // Prueba.Eco, so creation raises an Error.
        QVERIFY_THROWS_EXCEPTION(automation::Error,
                                 automation::CreateObject(QStringLiteral("Prueba.Otra")));
    }

    // The library keeps its own copy of the registry code; it must write where the program reads.
    void libraryRegistersIntoTheSameRegistry()
    {
        QLibrary lib(QStringLiteral(TESTSERVER_PATH));
        // Loading the library by hand goes around createObject, so the registry entries can only
        // come from its own exported functions.
        QVERIFY2(lib.load(), qPrintable(lib.errorString()));
        auto registerServer =
            reinterpret_cast<automation::RegisterFn>(lib.resolve("cvRegisterServer"));
        auto unregisterServer =
            reinterpret_cast<automation::RegisterFn>(lib.resolve("cvUnregisterServer"));
        QVERIFY(registerServer && unregisterServer);
        QCOMPARE(registerServer(), 0);
        // registrado is the value the library writes, so a match shows that its write reached the
        // file the program reads.
        QCOMPARE(automation::registry::libraryFor(QStringLiteral("Prueba.Eco")),
                 QStringLiteral("registrado"));
        QCOMPARE(unregisterServer(), 0);
        QVERIFY(automation::registry::libraryFor(QStringLiteral("Prueba.Eco")).isEmpty());
    }

    void cleanup()
    {
        // cleanup runs after every test, including those that add neither class, so removal of an
        // absent entry must be harmless.
        automation::registry::remove(QStringLiteral("Prueba.Eco"));
        automation::registry::remove(QStringLiteral("Prueba.Otra"));
    }

private:
    QTemporaryDir m_dir;
};

CVM_TEST_GUILESS_MAIN(tst_automation)
#include "tst_automation.moc"
