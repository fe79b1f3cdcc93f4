#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>

// Late binding between the program and the library deliverable: objects are created by ProgID and
// their members reached by name only, so neither side includes the other's headers.
namespace automation {

class Dispatch;
using ObjectRef = std::shared_ptr<Dispatch>;

// A failure raised by a member, with the number and text callers test.
struct Error
{
    int number = 0;
    QString description;
    QString source;
};

// A failure's description as the user reads it: the texts this runtime and the library raise
// (English, as the callers of late binding have always matched them) said in Spanish, with what
// is missing where known; any other text (the program's own) as it is.
QString userText(const Error &e);

// Well-known numbers, as the callers of the library know them.
inline constexpr int kErrObjectRequired = 424;
inline constexpr int kErrCannotCreate = 429;
inline constexpr int kErrUnknownMember = 438;
inline constexpr int kErrInvalidCall = 5;
inline constexpr int kErrSubscript = 9;
inline constexpr int kErrTypeMismatch = 13;
inline constexpr int kErrObjectVariable = 91;

class Dispatch
{
public:
    virtual ~Dispatch() = default;

    // Every member is reached by a name compared without regard to case. Arguments may be
    // changed by the member (in-out arguments). Failures throw automation::Error.
    virtual QVariant get(const QString &name, QVariantList &args) = 0;
    virtual void put(const QString &name, const QVariant &value, QVariantList &args) = 0;
    virtual void putRef(const QString &name, const ObjectRef &value, QVariantList &args) = 0;
    virtual QVariant call(const QString &name, QVariantList &args) = 0;

    // The member used when the object itself is indexed, e.g. a collection's Item.
    virtual QString defaultMember() const { return {}; }
    // The object's ProgID-like class name, for messages and tests.
    virtual QString className() const = 0;
};

QVariant toVariant(const ObjectRef &object);
ObjectRef toObject(const QVariant &value);
bool isObject(const QVariant &value);

// Case-insensitive name comparison used by every implementation of Dispatch.
bool sameName(const QString &a, const QString &b);

// Convenience wrapper the program uses to talk to library objects.
class Object
{
public:
    Object() = default;
    explicit Object(ObjectRef ref) : m_ref(std::move(ref)) {}

    bool isNull() const { return !m_ref; }
    const ObjectRef &ref() const { return m_ref; }

    QVariant get(const QString &name, QVariantList args = {}) const;
    Object getObject(const QString &name, QVariantList args = {}) const;
    void set(const QString &name, const QVariant &value) const;
    void setRef(const QString &name, const Object &value) const;
    QVariant call(const QString &name, QVariantList args = {}) const;
    // For members with in-out arguments: the caller's list is updated.
    QVariant callInOut(const QString &name, QVariantList &args) const;

private:
    Dispatch &target() const;
    ObjectRef m_ref;
};

// The per-user class registry: ProgID -> path of the library serving it.
namespace registry {
QString path();
// Tests point the registry at a temporary file (libraries loaded into the process follow).
void setPath(const QString &filePath);
void add(const QString &progId, const QString &libraryPath);
void remove(const QString &progId);
QString libraryFor(const QString &progId);
// The registry an installation ships in the program folder; its paths may be relative to it.
QString programRegistryPath();
QString libraryIn(const QString &registryFile, const QString &progId);
} // namespace registry

// Creates an object by ProgID through the user's registry, then the program's own registry;
// when neither serves the ProgID, the library next to the program is tried. Throws Error{429}
// when nothing serves it.
ObjectRef CreateObject(const QString &progId);
Object createObject(const QString &progId);

// The C entry points a library exports (names as resolved by CreateObject).
// int  cvRegisterServer(void);                      0 on success
// int  cvUnregisterServer(void);                    0 on success
// int  cvGetClassObject(const char *progId, automation::ObjectRef *out);   0 on success
// int  cvCanUnloadNow(void);                        0 when no object is alive
using RegisterFn = int (*)();
using GetClassObjectFn = int (*)(const char *, ObjectRef *);

} // namespace automation

Q_DECLARE_METATYPE(automation::ObjectRef)
