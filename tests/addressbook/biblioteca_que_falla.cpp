// A library that serves the send object as the program asks for it, and fails from the member
// named in CVM_FALLA_MIEMBRO with an error of a kind the program does not know: a library may
// fail so, and the program must not end for it.
#include "runtime/automation.h"

#include <QtGlobal>

#include <memory>
#include <stdexcept>

namespace {

class Falla : public automation::Dispatch
{
public:
    QVariant get(const QString &name, QVariantList &) override
    {
        fallar(name);
        if (automation::sameName(name, QStringLiteral("XMLMensajes")))
            return automation::toVariant(std::make_shared<Falla>());
        return {};
    }
    void put(const QString &name, const QVariant &, QVariantList &) override { fallar(name); }
    void putRef(const QString &name, const automation::ObjectRef &, QVariantList &) override
    {
        fallar(name);
    }
    QVariant call(const QString &name, QVariantList &) override
    {
        fallar(name);
        return {};
    }
    QString className() const override { return QStringLiteral("Prueba.Falla"); }

private:
    static void fallar(const QString &name)
    {
        if (automation::sameName(name, qEnvironmentVariable("CVM_FALLA_MIEMBRO")))
            throw std::runtime_error("unexpected library failure");
    }
};

} // namespace

extern "C" Q_DECL_EXPORT int cvRegisterServer()
{
    return 0;
}

extern "C" Q_DECL_EXPORT int cvUnregisterServer()
{
    return 0;
}

extern "C" Q_DECL_EXPORT int cvGetClassObject(const char *, automation::ObjectRef *out)
{
    *out = std::make_shared<Falla>();
    return 0;
}

extern "C" Q_DECL_EXPORT int cvCanUnloadNow()
{
    return 1;
}
