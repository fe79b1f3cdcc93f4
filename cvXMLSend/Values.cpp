/*
 * Raises the errors and converts the values that every member shares, and keeps the count of live
 * objects. Each failure is an automation::Error thrown with the number and text a late-bound
 * caller expects. toText, toBoolean and positionArg take Null, object, number, Boolean and text
 * values by the same rules. They raise "Invalid use of Null" or "Type mismatch" for whatever they
 * cannot take. LiveObject's constructors and destructor move one process-wide atomic counter,
 * which cvCanUnloadNow reads.
 */
#include "Values.h"

#include "MemberTable.h"

#include <QAtomicInt>

#include <cmath>

namespace cvxml {

void raise(int number, const QString &description)
{
    throw automation::Error{number, description, QStringLiteral("cvXMLSend")};
}

void raiseMissingObject()
{
    raise(automation::kErrObjectVariable,
          QStringLiteral("Object variable or With block variable not set"));
}

void throwUnknownMember(const QString &name)
{
    // The source names the member after the library, so the caller can see which name was not
    // found.
    throw automation::Error{automation::kErrUnknownMember,
                            QStringLiteral("Object doesn't support this property or method"),
                            QStringLiteral("cvXMLSend ") + name};
}

void throwOutOfMemory()
{
    raise(7, QStringLiteral("Out of memory"));
}

namespace {
// Process-wide count of live objects, changed from any thread, hence atomic.
QAtomicInt liveObjects;

[[noreturn]] void typeMismatch()
{
    raise(automation::kErrTypeMismatch, QStringLiteral("Type mismatch"));
}

[[noreturn]] void invalidUseOfNull()
{
    raise(kErrInvalidUseOfNull, QStringLiteral("Invalid use of Null"));
}

// Bool is not listed here; each caller tests it first, because it converts differently.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}
} // namespace

LiveObject::LiveObject()
{
    liveObjects.ref();
}
// A copy is one more live object, so it counts too; otherwise its destructor would take away a
// count no constructor had added.
LiveObject::LiveObject(const LiveObject &)
{
    liveObjects.ref();
}
LiveObject::~LiveObject()
{
    liveObjects.deref();
}
int LiveObject::count()
{
    // A snapshot only; objects may be created or released right after it is read.
    return liveObjects.loadRelaxed();
}

bool isNull(const QVariant &value)
{
    // An invalid QVariant counts as Null, as does one holding nullptr.
    return !value.isValid() || value.typeId() == QMetaType::Nullptr;
}

QString toText(const QVariant &value)
{
    if (isNull(value))
        invalidUseOfNull();
    if (automation::isObject(value))
        typeMismatch();
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        // Booleans become "True" or "False"; doubles keep 15 significant digits, so 0.1 gives
        // "0.1" rather than a long tail of digits.
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', 15);
    default:
        break;
    }
    // Other numbers, and any value Qt can turn into a string, convert; anything else is a type
    // mismatch.
    if (isNumber(value) || value.canConvert<QString>())
        return value.toString();
    typeMismatch();
}

bool textToBoolean(const QString &text)
{
    const QString t = text.trimmed();
    // Compared after trimming and regardless of case, so " true " is true.
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    double d = t.toDouble(&ok);
    if (!ok)
        d = QString(t).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    // A text that reads as NaN is refused rather than taken as true.
    if (!ok || std::isnan(d))
        typeMismatch();
    return d != 0;
}

bool toBoolean(const QVariant &value)
{
    if (isNull(value))
        invalidUseOfNull();
    if (automation::isObject(value))
        typeMismatch();
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isNumber(value))
        return value.toDouble() != 0;
    if (value.typeId() == QMetaType::QString)
        return textToBoolean(value.toString());
    typeMismatch();
}

void requireArgs(const QVariantList &args, int min, int max)
{
    // min and max are both inclusive: (0, 3) accepts zero to three arguments.
    if (args.size() < min || args.size() > max)
        raise(kErrWrongArguments,
              QStringLiteral("Wrong number of arguments or invalid property assignment"));
}

QString textArg(const QVariantList &args, int i)
{
    return toText(args.at(i));
}

int positionArg(const QVariantList &args, int i)
{
    const QVariant &v = args.at(i);
    if (isNull(v))
        invalidUseOfNull();
    if (automation::isObject(v))
        typeMismatch();
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? -1 : 0;
    if (!isNumber(v))
        raise(automation::kErrInvalidCall, QStringLiteral("Invalid procedure call or argument"));
    // Rounds to nearest, halves to even under the default rounding mode: 2.5 gives 2, 3.5 gives 4.
    // Values outside the int range raise Overflow.
    const double d = std::nearbyint(v.toDouble());
    if (d < -2147483648.0 || d > 2147483647.0)
        raise(6, QStringLiteral("Overflow"));
    return int(d);
}

void setOutArg(QVariantList &args, int i, const QVariant &value)
{
    // An argument the caller left out is not appended, so nothing is written back for it.
    if (i < args.size())
        args[i] = value;
}

} // namespace cvxml
