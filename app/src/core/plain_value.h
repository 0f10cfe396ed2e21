#pragma once

#include "core/ordered_map.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <memory>
#include <variant>
#include <vector>

namespace qv {

class Value;
using ValueList = std::vector<Value>;
using ValueMap = OrderedMap<QString, Value>;

// A plain data value as stored texts and cloud documents hold them: null,
// bool, 64-bit integer, double, text, UTC date-time, list, a map that keeps
// insertion order, or bytes (a cloud document's bytes value, one buffer).
// Integer and double stay apart (3 is written "3", 3.0 is written "3.0"),
// but compare equal when numerically equal; bytes are written to JSON as
// the list of their byte values and equal that list.
class Value {
 public:
  enum class Type { Null, Bool, Int, Double, String, DateTime, List, Map, Bytes };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  Value(int i) : data_(static_cast<qint64>(i)) {}
  Value(qint64 i) : data_(i) {}
  Value(double d) : data_(d) {}
  Value(QString s) : data_(std::move(s)) {}
  Value(const char16_t* s) : data_(QStringView(s).toString()) {}
  Value(const char* s) = delete;  // say QStringLiteral or u"": no silent Latin-1
  Value(QDateTime t) : data_(std::move(t)) {}
  Value(ValueList l) : data_(std::make_shared<ValueList>(std::move(l))) {}
  Value(ValueMap m) : data_(std::make_shared<ValueMap>(std::move(m))) {}
  // Named, so that no QByteArray turns into a bytes value (or text) unasked.
  static Value bytes(QByteArray b) {
    Value v;
    v.data_ = std::move(b);
    return v;
  }

  Type type() const { return static_cast<Type>(data_.index()); }
  bool isNull() const { return type() == Type::Null; }
  bool isBool() const { return type() == Type::Bool; }
  bool isInt() const { return type() == Type::Int; }
  bool isDouble() const { return type() == Type::Double; }
  bool isNumber() const { return isInt() || isDouble(); }
  bool isString() const { return type() == Type::String; }
  bool isDateTime() const { return type() == Type::DateTime; }
  bool isList() const { return type() == Type::List; }
  bool isMap() const { return type() == Type::Map; }
  bool isBytes() const { return type() == Type::Bytes; }

  // Typed reads; each throws StateError when the value has another type
  // (toDouble also accepts an integer).
  bool toBool() const;
  qint64 toInt() const;
  double toDouble() const;
  const QString& toString() const;
  const QDateTime& toDateTime() const;
  const ValueList& toList() const;
  const ValueMap& toMap() const;
  const QByteArray& toBytes() const;

  // Member of a map value, or nullptr when this is no map or lacks `key`.
  const Value* member(const QString& key) const;

  // Deep equality: lists in order, maps by members whatever their order, and
  // an integer equals a double of the same numeric value.
  friend bool operator==(const Value& a, const Value& b);

  // A short diagnostic form, e.g. {a: 1, b: [x, 2.5]}.
  QString debugText() const;

 private:
  // Lists and maps are shared immutably; values are copied freely.
  std::variant<std::monostate, bool, qint64, double, QString, QDateTime, std::shared_ptr<const ValueList>,
               std::shared_ptr<const ValueMap>, QByteArray>
      data_;
};

// The deepest nesting of lists and maps that JSON is read or written with
// (an outermost [] or {} is depth 1). Deeper text comes only from damage or
// malice, and reading or writing it would recurse until the stack ran out.
inline constexpr int kMaxJsonDepth = 512;

// The message of the FormatError for nesting deeper than kMaxJsonDepth.
QString jsonTooDeepMessage();

// Parses JSON text, keeping member order and the integer/double distinction.
// Integers beyond 64 bits become doubles. Throws FormatError on bad text and
// on nesting deeper than kMaxJsonDepth.
Value parseJson(const QString& text);

// Writes compact JSON ("{"a":1,"b":[2.5,"x"]}") in member order; non-ASCII
// text is written as is. Date-times are written as ISO-8601 UTC text with
// milliseconds, bytes as the list of their byte values. Throws ArgumentError for a NaN or infinite double and
// FormatError for nesting deeper than kMaxJsonDepth.
QString writeJson(const Value& value);

}  // namespace qv
