/*
 * Turns stored values back into C++ types and looks up the columns of a result row. Each typed
 * read asks the variant for the alternative it wants and otherwise calls one shared helper that
 * throws, so a mismatch is an error and not a conversion; only an integer read as a double is let
 * through. Row lookups search the column list by name and use the position found there as the
 * index into the row's values.
 */
#include "db/sql_value.h"

#include "core/errors.h"

namespace qv {
namespace {

[[noreturn]] void wrongType(const char16_t* wanted, const SqlValue& value) {
  throw StateError(
      QStringLiteral("Expected %1 but the stored value is %2").arg(QStringView(wanted).toString(), value.debugText()));
}

}  // namespace

qint64 SqlValue::toInt() const {
  if (const auto* i = std::get_if<qint64>(&data_)) return *i;
  wrongType(u"an integer", *this);
}

double SqlValue::toDouble() const {
  if (const auto* d = std::get_if<double>(&data_)) return *d;
  // Integers beyond 2^53 can lose their last digit here: 9007199254740993 becomes
  // 9007199254740992.
  if (const auto* i = std::get_if<qint64>(&data_)) return static_cast<double>(*i);
  wrongType(u"a number", *this);
}

const QString& SqlValue::toText() const {
  if (const auto* s = std::get_if<QString>(&data_)) return *s;
  wrongType(u"a text", *this);
}

const QByteArray& SqlValue::toBlob() const {
  if (const auto* b = std::get_if<QByteArray>(&data_)) return *b;
  wrongType(u"a blob", *this);
}

QString SqlValue::debugText() const {
  switch (type()) {
    case Type::Null: return QStringLiteral("NULL");
    case Type::Integer: return QString::number(std::get<qint64>(data_));
    case Type::Real: return QString::number(std::get<double>(data_));
    case Type::Text: return QLatin1Char('\'') + std::get<QString>(data_) + QLatin1Char('\'');
    case Type::Blob: return QStringLiteral("x'") + QString::fromLatin1(std::get<QByteArray>(data_).toHex()) + u'\'';
  }
  return {};
}

ResultRow::ResultRow(std::shared_ptr<const QStringList> columns, QList<SqlValue> values)
    : columns_(std::move(columns)), values_(std::move(values)) {}

const SqlValue* ResultRow::get(const QString& column) const {
  // Linear and case-sensitive; when a join returns the same column name twice, the first one wins.
  const qsizetype i = columns_->indexOf(column);
  // The pointer leads into this row's own list, so it must not outlive the row.
  return i < 0 ? nullptr : &values_[i];
}

const SqlValue& ResultRow::at(const QString& column) const {
  if (const auto* v = get(column)) return *v;
  throw ArgumentError(QStringLiteral("The result has no column \"%1\"").arg(column));
}

// Compares the column lists themselves, not the shared pointers, so rows of two separate queries
// can be equal.
bool operator==(const ResultRow& a, const ResultRow& b) { return *a.columns_ == *b.columns_ && a.values_ == b.values_; }

}  // namespace qv
