#pragma once

#include "runtime/automation.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

// Conversions between automation values and the types the members take, with the errors a
// late-bound caller expects when a value does not fit.
namespace cvxml {

inline constexpr int kErrWrongArguments = 450;
inline constexpr int kErrInvalidUseOfNull = 94;

[[noreturn]] void raise(int number, const QString &description);
[[noreturn]] void raiseMissingObject();

bool isNull(const QVariant &value);
QString toText(const QVariant &value);
bool toBoolean(const QVariant &value);
// A text that CBool accepts: a number (true when not zero) or True/False in any case.
bool textToBoolean(const QString &text);

void requireArgs(const QVariantList &args, int min, int max);
QString textArg(const QVariantList &args, int i);
// A collection position: a number, never a text (items carry no key).
int positionArg(const QVariantList &args, int i);

// Writes back an in-out argument when the caller passed it.
void setOutArg(QVariantList &args, int i, const QVariant &value);

} // namespace cvxml
