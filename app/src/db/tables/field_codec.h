#pragma once

// The value encodings shared by every table: how a row field of each type is
// written to SQLite, read back, printed, put in a JSON map, compared and
// hashed. A nullable column's field is a std::optional of its type. Stateless;
// any thread.

#include "core/plain_value.h"
#include "db/sql_value.h"
#include "db/tables/column.h"
#include "db/tables/column_enums.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>

namespace qv {

template <class T>
struct FieldCodec;

template <>
struct FieldCodec<QString> {
  static constexpr ColumnKind kind = ColumnKind::Text;
  static SqlValue encode(const QString& v) { return v; }
  static QString decode(const SqlValue& stored, const Column&) { return stored.toText(); }
  static QString print(const QString& v) { return v; }
  static Value json(const QString& v) { return v; }
  static bool equal(const QString& a, const QString& b) { return a == b; }
  static size_t hash(const QString& v, size_t seed) { return ::qHash(v, seed); }
};

template <>
struct FieldCodec<qint64> {
  static constexpr ColumnKind kind = ColumnKind::Integer;
  static SqlValue encode(qint64 v) { return v; }
  static qint64 decode(const SqlValue& stored, const Column&) { return stored.toInt(); }
  static QString print(qint64 v) { return QString::number(v); }
  static Value json(qint64 v) { return v; }
  static bool equal(qint64 a, qint64 b) { return a == b; }
  static size_t hash(qint64 v, size_t seed) { return ::qHash(v, seed); }
};

// 1 or 0 when written; 0 reads as false and any other number as true.
template <>
struct FieldCodec<bool> {
  static constexpr ColumnKind kind = ColumnKind::Boolean;
  static SqlValue encode(bool v) { return v; }
  static bool decode(const SqlValue& stored, const Column&) { return stored.toDouble() != 0; }
  static QString print(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
  static Value json(bool v) { return v; }
  static bool equal(bool a, bool b) { return a == b; }
  static size_t hash(bool v, size_t seed) { return ::qHash(v, seed); }
};

// Whole seconds since the Unix epoch when written (the sub-second part is
// dropped), a local-time value at that second when read; milliseconds in
// JSON. Equal only with the same instant and the same time spec.
template <>
struct FieldCodec<QDateTime> {
  static constexpr ColumnKind kind = ColumnKind::DateTime;
  static SqlValue encode(const QDateTime& v) { return v.toSecsSinceEpoch(); }
  static QDateTime decode(const SqlValue& stored, const Column&);
  static QString print(const QDateTime& v);
  static Value json(const QDateTime& v) { return v.toMSecsSinceEpoch(); }
  static bool equal(const QDateTime& a, const QDateTime& b) { return a == b && a.timeSpec() == b.timeSpec(); }
  static size_t hash(const QDateTime& v, size_t seed) { return ::qHash(v, seed); }
};

// The value name when written and in JSON; "Type.name" when printed. Reading
// a text that names no value throws ArgumentError.
template <StoredEnum E>
struct FieldCodec<E> {
  static constexpr ColumnKind kind = ColumnKind::Enumeration;
  static QString name(E v) { return QStringView(EnumNames<E>::values.at(static_cast<size_t>(v))).toString(); }
  static SqlValue encode(E v) { return name(v); }
  static E decode(const SqlValue& stored, const Column& column);
  static QString print(E v) { return QStringView(EnumNames<E>::typeName).toString() + u'.' + name(v); }
  static Value json(E v) { return name(v); }
  static bool equal(E a, E b) { return a == b; }
  static size_t hash(E v, size_t seed) { return ::qHash(static_cast<int>(v), seed); }
};

// Throws the invalid-argument error of an enumeration text that names no value.
[[noreturn]] void failUnknownEnumValue(const Column& column, const QString& stored);

template <StoredEnum E>
E FieldCodec<E>::decode(const SqlValue& stored, const Column& column) {
  const QString& text = stored.toText();
  for (size_t i = 0; i < EnumNames<E>::values.size(); ++i) {
    if (text == QStringView(EnumNames<E>::values[i])) return static_cast<E>(i);
  }
  failUnknownEnumValue(column, text);
}

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// The field type without its std::optional.
template <class T>
struct PlainOf {
  using type = T;
};
template <class T>
struct PlainOf<std::optional<T>> {
  using type = T;
};
template <class T>
using PlainFieldType = typename PlainOf<T>::type;

// The helpers below take a field of any type, nullable ones included.

template <class T>
SqlValue encodeField(const T& v) {
  if constexpr (IsOptional<T>::value) {
    return v ? FieldCodec<typename T::value_type>::encode(*v) : SqlValue();
  } else {
    return FieldCodec<T>::encode(v);
  }
}

// Throws the null-value error of a NOT NULL column without a value.
[[noreturn]] void failNullValue(const Column& column);

// `stored` is nullptr when the result row has no such column.
template <class T>
T decodeField(const SqlValue* stored, const Column& column) {
  if constexpr (IsOptional<T>::value) {
    if (!stored || stored->isNull()) return std::nullopt;
    return FieldCodec<typename T::value_type>::decode(*stored, column);
  } else {
    if (!stored || stored->isNull()) failNullValue(column);
    return FieldCodec<T>::decode(*stored, column);
  }
}

template <class T>
QString printField(const T& v) {
  if constexpr (IsOptional<T>::value) {
    return v ? FieldCodec<typename T::value_type>::print(*v) : QStringLiteral("null");
  } else {
    return FieldCodec<T>::print(v);
  }
}

template <class T>
Value jsonField(const T& v) {
  if constexpr (IsOptional<T>::value) {
    return v ? FieldCodec<typename T::value_type>::json(*v) : Value();
  } else {
    return FieldCodec<T>::json(v);
  }
}

template <class T>
bool fieldsEqual(const T& a, const T& b) {
  if constexpr (IsOptional<T>::value) {
    if (!a || !b) return !a && !b;
    return FieldCodec<typename T::value_type>::equal(*a, *b);
  } else {
    return FieldCodec<T>::equal(a, b);
  }
}

template <class T>
size_t hashField(const T& v, size_t seed) {
  if constexpr (IsOptional<T>::value) {
    return v ? FieldCodec<typename T::value_type>::hash(*v, seed + 1) : ::qHash(0, seed);
  } else {
    return FieldCodec<T>::hash(v, seed);
  }
}

// Marks a column without an SQL default in a column list.
struct NoDefaultTag {};
inline constexpr NoDefaultTag NoDefault{};

// The column definition of a field of type T (nullable when T is optional).
template <class T, class D>
Column columnOf(const char16_t* fieldName, const char16_t* sqlName, const D& sqlDefault) {
  using Plain = PlainFieldType<T>;
  std::optional<SqlValue> defaultValue;
  if constexpr (!std::is_same_v<D, NoDefaultTag>) defaultValue = SqlValue(sqlDefault);
  QStringList enumValues;
  if constexpr (StoredEnum<Plain>) {
    for (const char16_t* name : EnumNames<Plain>::values) enumValues << QStringView(name).toString();
  }
  return Column(QStringView(fieldName).toString(), QStringView(sqlName).toString(), FieldCodec<Plain>::kind,
                IsOptional<T>::value, std::move(defaultValue), std::move(enumValues));
}

}  // namespace qv
