#pragma once

#include "core/plain_value.h"

#include <QDateTime>
#include <QString>
#include <optional>

// Typed reads and writes of cloud field map values, shared by the three field
// maps. Reads: absent and null read as absent; any other value of the wrong
// kind throws FormatError.
namespace qv::detail {

std::optional<QString> optionalTextField(const ValueMap& fields, const QString& key);
QString textField(const ValueMap& fields, const QString& key);
bool boolField(const ValueMap& fields, const QString& key);
// Any number, truncated toward zero; RangeError when it does not fit 64 bits.
std::optional<qint64> optionalIntField(const ValueMap& fields, const QString& key);
// Milliseconds since the epoch as UTC; RangeError outside the time range.
std::optional<QDateTime> optionalTimeField(const ValueMap& fields, const QString& key);

// The value, or null when absent.
template <class T>
Value orNull(const std::optional<T>& value) {
  return value ? Value(*value) : Value();
}

// Integer milliseconds of a UTC time, the form times travel in.
Value millisValue(const QDateTime& time);
Value millisValue(const std::optional<QDateTime>& time);

}  // namespace qv::detail
