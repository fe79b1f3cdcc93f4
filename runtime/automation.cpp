/*
 * Wraps object references in QVariant and reads them back, and turns automation errors into
 * Spanish texts for the user. Object forwards property and method access to the referenced
 * Dispatch and throws when that reference is null. A class registry in INI files maps ProgIDs to
 * library paths. CreateObject tries each candidate library in turn, loads it once per process, and
 * asks its cvGetClassObject entry point for the object.
 */
#include "runtime/automation.h"

#include "runtime/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>

namespace automation {

QVariant toVariant(const ObjectRef &object)
{
    return QVariant::fromValue(object);
}

namespace {
// A reference made in another binary (the library) carries its own copy of the type; it is the
// same type when its name is.
bool isObjectType(QMetaType type)
{
    static const QMetaType mine = QMetaType::fromType<ObjectRef>();
    // When the type objects differ, equal type names still count as the same type.
    return type == mine || (type.isValid() && qstrcmp(type.name(), mine.name()) == 0);
}
} // namespace

ObjectRef toObject(const QVariant &value)
{
    // Any other type, an empty variant included, gives nullptr.
    if (!isObjectType(value.metaType()))
        return nullptr;
    return *static_cast<const ObjectRef *>(value.constData());
}

bool isObject(const QVariant &value)
{
    return isObjectType(value.metaType());
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString userText(const Error &e)
{
    // The library that serves a ProgID is named by its first part.
    const QString biblioteca =
        e.source.section(QLatin1Char('.'), 0, 0).section(QLatin1Char(' '), 0, 0);
    const QString de = biblioteca.isEmpty() ? QString() : QStringLiteral(" ") + biblioteca;
    struct Texto
    {
        int numero;
        const char *ingles;
        QString espanol;
    };
    const QString falta =
        QStringLiteral("Falta un objeto de la biblioteca%1 que la operación necesita.").arg(de);
    const QString noTiene =
        QStringLiteral("La biblioteca%1 no tiene lo que el programa le pide: compruebe que es la "
                       "de esta versión del programa.")
            .arg(de);
    // The table is searched first by English description and then, for unknown texts from a
    // library, by number.
    const Texto textos[] = {
        {kErrCannotCreate, "ActiveX component can't create object",
         QStringLiteral("No se ha podido crear el objeto %1: falta la biblioteca%2 junto al "
                        "programa, o no se puede cargar. Instale de nuevo el programa.")
             .arg(e.source, de)},
        {kErrObjectVariable, "Object variable not set", falta},
        {kErrObjectVariable, "Object variable or With block variable not set", falta},
        {kErrObjectRequired, "Object required", falta},
        {kErrUnknownMember, "Object doesn't support this property or method", noTiene},
        {7, "Out of memory", QStringLiteral("No hay memoria suficiente.")},
        {kErrTypeMismatch, "Type mismatch", QStringLiteral("Un valor no es del tipo esperado.")},
        {94, "Invalid use of Null", QStringLiteral("Falta un valor que la operación necesita.")},
        {kErrInvalidCall, "Invalid procedure call or argument",
         QStringLiteral("Un valor no es válido.")},
        {6, "Overflow", QStringLiteral("Un número es demasiado grande.")},
        {kErrSubscript, "Subscript out of range", QStringLiteral("Un elemento pedido no existe.")},
        {450, "Wrong number of arguments or invalid property assignment", noTiene},
    };
    for (const Texto &t : textos) {
        // The match is exact and case-sensitive.
        if (e.description == QLatin1String(t.ingles))
            return t.espanol;
    }
    // The program's own failures name no library, and are already in its words.
    if (e.source.isEmpty())
        return e.description;
    // A library's text this table does not know (another version's, another library's) is in
    // the runtime's language, not the user's: its number says what kind of failure it was.
    for (const Texto &t : textos) {
        // The first entry with that number wins, and the two kErrObjectVariable entries share one
        // text.
        if (e.number == t.numero)
            return t.espanol;
    }
    // Falls back to naming the library and the raw error number.
    return QStringLiteral("La biblioteca%1 ha fallado (error nº %2).").arg(de).arg(e.number);
}

Dispatch &Object::target() const
{
    // The error carries no source, so userText shows it with no library named.
    if (!m_ref)
        throw Error{kErrObjectVariable, QStringLiteral("Object variable not set"), {}};
    return *m_ref;
}

QVariant Object::get(const QString &name, QVariantList args) const
{
    return target().get(name, args);
}

Object Object::getObject(const QString &name, QVariantList args) const
{
    // A result that is not an object wraps nullptr, which throws only when the Object is used.
    return Object(toObject(target().get(name, args)));
}

void Object::set(const QString &name, const QVariant &value) const
{
    QVariantList args;
    target().put(name, value, args);
}

void Object::setRef(const QString &name, const Object &value) const
{
    QVariantList args;
    target().putRef(name, value.ref(), args);
}

QVariant Object::call(const QString &name, QVariantList args) const
{
    return target().call(name, args);
}

QVariant Object::callInOut(const QString &name, QVariantList &args) const
{
    // call() takes args by value, so the target works on a copy; here the caller's own list is
    // passed, and whatever the target does to it reaches the caller.
    return target().call(name, args);
}

namespace registry {
namespace {
QString &overridePath()
{
    static QString p;
    return p;
}
// The default argument calls path() on every open, so a setPath takes effect at the next call.
QSettings open(const QString &file = path())
{
    return QSettings(file, QSettings::IniFormat);
}
QString key(const QString &progId)
{
    // ProgIDs are lower-cased under the "Classes" group, so lookups ignore case.
    return QStringLiteral("Classes/") + progId.toLower();
}
} // namespace

QString path()
{
    if (!overridePath().isEmpty())
        return overridePath();
    // The lookup order is the in-process override, then the environment variable, then the user's
    // configuration folder.
    const QByteArray env = qgetenv("CVM_CLASS_REGISTRY");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Corvane Dadovezo SMS/classes.ini");
}

void setPath(const QString &filePath)
{
    overridePath() = filePath;
    // A library carries its own copy of this code; the environment is what both copies see.
    if (filePath.isEmpty())
        qunsetenv("CVM_CLASS_REGISTRY");
    else
        qputenv("CVM_CLASS_REGISTRY", filePath.toLocal8Bit());
}

void add(const QString &progId, const QString &libraryPath)
{
    QSettings s = open();
    s.setValue(key(progId), libraryPath);
    // sync() writes the file at once, so a library's copy of this code reading the same file sees
    // the entry.
    s.sync();
}

void remove(const QString &progId)
{
    QSettings s = open();
    s.remove(key(progId));
    s.sync();
}

QString libraryFor(const QString &progId)
{
    // An unregistered ProgID gives an empty string.
    return open().value(key(progId)).toString();
}

QString programRegistryPath()
{
    return runtime::programFolder() + QStringLiteral("/classes.ini");
}

QString libraryIn(const QString &registryFile, const QString &progId)
{
    if (!QFileInfo::exists(registryFile))
        return {};
    const QString library = open(registryFile).value(key(progId)).toString();
    if (library.isEmpty())
        return {};
    // A relative entry resolves against the registry file's folder: "lib/libX.so" in
    // /opt/p/classes.ini becomes /opt/p/lib/libX.so, and an absolute entry stays as written.
    return QDir::cleanPath(QFileInfo(registryFile).absoluteDir().filePath(library));
}
} // namespace registry

namespace {

GetClassObjectFn resolve(const QString &libraryPath)
{
    // Libraries stay loaded for the life of the process, as an in-process server would.
    static QMutex mutex;
    // The lock is held across lookup, load and insert, so concurrent callers never load the same
    // path twice.
    QMutexLocker lock(&mutex);
    static QHash<QString, GetClassObjectFn> loaded;
    if (auto it = loaded.find(libraryPath); it != loaded.end())
        return *it;
    auto *lib = new QLibrary(libraryPath);
    if (!lib->load()) {
        delete lib;
        return nullptr;
    }
    // A library without the entry point is unloaded and deleted, and nothing is cached for it.
    auto fn = reinterpret_cast<GetClassObjectFn>(lib->resolve("cvGetClassObject"));
    if (!fn) {
        lib->unload();
        delete lib;
        return nullptr;
    }
    // Kept where the leak checker sees it: held on purpose, never released.
    static auto *libraries = new QList<QLibrary *>;
    libraries->append(lib);
    loaded.insert(libraryPath, fn);
    return fn;
}

QString besideProgram(const QString &progId)
{
    // "Envios.Canal" gives libEnvios.so in the executable's folder.
    const QString name = progId.section(QLatin1Char('.'), 0, 0);
    return QCoreApplication::applicationDirPath() + QStringLiteral("/lib") + name +
           QStringLiteral(".so");
}

} // namespace

ObjectRef CreateObject(const QString &progId)
{
    // Candidates in order: the user's registry, the program folder's registry, then the library
    // beside the executable.
    QStringList candidates;
    for (const QString &registered :
         {registry::libraryFor(progId),
          registry::libraryIn(registry::programRegistryPath(), progId)}) {
        if (!registered.isEmpty())
            candidates << registered;
    }
    candidates << besideProgram(progId);
    for (const QString &candidate : candidates) {
        if (!QFileInfo::exists(candidate))
            continue;
        if (GetClassObjectFn fn = resolve(candidate)) {
            ObjectRef out;
            // Success needs a zero return and a non-null object; anything else falls through to
            // the next candidate.
            if (fn(progId.toUtf8().constData(), &out) == 0 && out)
                return out;
        }
    }
    // The ProgID goes in as the source, so userText can name its library.
    throw Error{kErrCannotCreate, QStringLiteral("ActiveX component can't create object"), progId};
}

Object createObject(const QString &progId)
{
    return Object(CreateObject(progId));
}

} // namespace automation
