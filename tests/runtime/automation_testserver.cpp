// An in-process server for the automation tests: one class, "Prueba.Eco".
#include "runtime/automation.h"

#include <QtGlobal>

namespace {

// Eco holds one text that starts empty; each member name is matched with sameName, and any name it
// does not serve raises kErrUnknownMember with the class name.
class Eco : public automation::Dispatch
{
public:
    QVariant get(const QString &name, QVariantList &) override
    {
        if (automation::sameName(name, QStringLiteral("Texto")))
            return m_texto;
        // Each read of Otro makes a new Eco and wraps it with toVariant, so a reference created
        // inside the library reaches the caller inside a QVariant.
        if (automation::sameName(name, QStringLiteral("Otro")))
            return automation::toVariant(std::make_shared<Eco>());
        throw automation::Error{automation::kErrUnknownMember, name, className()};
    }
    void put(const QString &name, const QVariant &value, QVariantList &) override
    {
        if (!automation::sameName(name, QStringLiteral("Texto")))
            throw automation::Error{automation::kErrUnknownMember, name, className()};
        m_texto = value.toString();
    }
    void putRef(const QString &name, const automation::ObjectRef &, QVariantList &) override
    {
        throw automation::Error{automation::kErrUnknownMember, name, className()};
    }
    // Repetir(n): the text n times; n comes back doubled.
    QVariant call(const QString &name, QVariantList &args) override
    {
        if (!automation::sameName(name, QStringLiteral("Repetir")) || args.size() != 1)
            throw automation::Error{automation::kErrUnknownMember, name, className()};
        // With the text "ab" and n = 3 the result is "ababab" and args[0] becomes 6, which the
        // caller sees when it calls in-out.
        const int n = args[0].toInt();
        args[0] = n * 2;
        return m_texto.repeated(n);
    }
    QString className() const override { return QStringLiteral("Prueba.Eco"); }

private:
    QString m_texto;
};

} // namespace

extern "C" Q_DECL_EXPORT int cvRegisterServer()
{
    // The value stored is the word registrado, not a path, so a test can tell that this library
    // wrote the entry.
    automation::registry::add(QStringLiteral("Prueba.Eco"), QStringLiteral("registrado"));
    return 0;
}

extern "C" Q_DECL_EXPORT int cvUnregisterServer()
{
    automation::registry::remove(QStringLiteral("Prueba.Eco"));
    return 0;
}

extern "C" Q_DECL_EXPORT int cvGetClassObject(const char *progId, automation::ObjectRef *out)
{
    // The class name is matched without regard to case; for any other name the function returns 1
    // and leaves out as it was.
    if (qstricmp(progId, "Prueba.Eco") != 0)
        return 1;
    *out = std::make_shared<Eco>();
    return 0;
}

extern "C" Q_DECL_EXPORT int cvCanUnloadNow()
{
    return 1;
}
