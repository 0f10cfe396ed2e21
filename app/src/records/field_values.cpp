/*
 * Turns loosely typed map values into the C++ types the records use. Each read starts at
 * presentField, which folds null into absent, and then checks the kind before converting. Times
 * build on the integer read, so they share its truncation and add a narrower range check.
 * millisValue is the way back for times.
 */
#include "records/field_values.h"

#include "core/errors.h"

#include <cmath>

namespace qv::detail {

namespace {

// The ECMAScript time range, as far as a stored time may reach.
constexpr qint64 kMaxTimeMs = 8'640'000'000'000'000;

const Value* presentField(const ValueMap& fields, const QString& key) {
  const Value* v = fields.get(key);
  return (v && !v->isNull()) ? v : nullptr;
}

[[noreturn]] void wrongKind(const QString& key, const char* wanted) {
  throw FormatError(QStringLiteral("Field \"%1\" is not %2").arg(key, QLatin1String(wanted)));
}

qint64 truncatedNumber(const Value& v, const QString& key) {
  // Integers return before the double step, which could not hold each value above 2^53 exactly.
  if (v.isInt()) return v.toInt();
  if (!v.isNumber()) wrongKind(key, "a number");
  // 1.9 becomes 1 and -1.9 becomes -1.
  const double t = std::trunc(v.toDouble());
  // 2^63 itself does not fit; NaN fails both comparisons.
  if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0)) {
    throw RangeError(QStringLiteral("Field \"%1\" is out of range").arg(key));
  }
  // Defined only thanks to the range check: casting a double that does not fit is undefined
  // behaviour.
  return static_cast<qint64>(t);
}

}  // namespace

std::optional<QString> optionalTextField(const ValueMap& fields, const QString& key) {
  const Value* v = presentField(fields, key);
  if (!v) return std::nullopt;
  if (!v->isString()) wrongKind(key, "text");
  return v->toString();
}

QString textField(const ValueMap& fields, const QString& key) {
  // Absent and empty text look the same here; optionalTextField keeps them apart.
  return optionalTextField(fields, key).value_or(QString());
}

bool boolField(const ValueMap& fields, const QString& key) {
  const Value* v = presentField(fields, key);
  if (!v) return false;
  if (!v->isBool()) wrongKind(key, "a boolean");
  return v->toBool();
}

std::optional<qint64> optionalIntField(const ValueMap& fields, const QString& key) {
  const Value* v = presentField(fields, key);
  if (!v) return std::nullopt;
  return truncatedNumber(*v, key);
}

std::optional<QDateTime> optionalTimeField(const ValueMap& fields, const QString& key) {
  const std::optional<qint64> ms = optionalIntField(fields, key);
  if (!ms) return std::nullopt;
  // Any 64-bit number gets this far, so the smaller time range is tested here; both ends are
  // allowed.
  if (*ms > kMaxTimeMs || *ms < -kMaxTimeMs) throw RangeError(QStringLiteral("Field \"%1\" is out of range").arg(key));
  return QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
}

Value millisValue(const QDateTime& time) { return time.toMSecsSinceEpoch(); }

Value millisValue(const std::optional<QDateTime>& time) { return time ? millisValue(*time) : Value(); }

}  // namespace qv::detail
