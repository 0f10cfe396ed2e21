/*
 * Reads, compares and prints a variant-based value, and converts it to and from JSON by way of
 * nlohmann's ordered_json, which keeps member order. Text passes through parseJsonWithin, whose
 * parser callback bounds the nesting, and then fromJson builds the value recursively, relying on
 * that bound. Writing goes the other way: toJson builds the tree, counting depth itself against
 * the same limit, and writeJson dumps it. The typed reads throw on a mismatch, so the other
 * functions look at the type before they call one.
 */
#include "core/plain_value.h"

#include "core/errors.h"
#include "core/json_object_members.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace qv {

namespace {
// Marked noreturn because the typed reads end with this call and have no return after it.
[[noreturn]] void wrongType(const char* wanted) {
  throw StateError(QStringLiteral("Value is not a %1").arg(QLatin1String(wanted)));
}
}  // namespace

bool Value::toBool() const {
  if (auto p = std::get_if<bool>(&data_)) return *p;
  wrongType("bool");
}

qint64 Value::toInt() const {
  if (auto p = std::get_if<qint64>(&data_)) return *p;
  wrongType("integer");
}

double Value::toDouble() const {
  if (auto p = std::get_if<double>(&data_)) return *p;
  // An integer beyond 2^53 in magnitude may be rounded here, since a double cannot hold each such
  // value exactly.
  if (auto p = std::get_if<qint64>(&data_)) return static_cast<double>(*p);
  wrongType("number");
}

const QString& Value::toString() const {
  if (auto p = std::get_if<QString>(&data_)) return *p;
  wrongType("string");
}

const QDateTime& Value::toDateTime() const {
  if (auto p = std::get_if<QDateTime>(&data_)) return *p;
  wrongType("date-time");
}

const ValueList& Value::toList() const {
  if (auto p = std::get_if<std::shared_ptr<const ValueList>>(&data_)) return **p;
  wrongType("list");
}

const ValueMap& Value::toMap() const {
  if (auto p = std::get_if<std::shared_ptr<const ValueMap>>(&data_)) return **p;
  wrongType("map");
}

const QByteArray& Value::toBytes() const {
  if (auto p = std::get_if<QByteArray>(&data_)) return *p;
  wrongType("bytes");
}

const Value* Value::member(const QString& key) const {
  if (!isMap()) return nullptr;
  return toMap().get(key);
}

namespace {
// Bytes read back from their JSON form are a list of byte values.
bool bytesEqualList(const QByteArray& bytes, const ValueList& list) {
  if (qsizetype(list.size()) != bytes.size()) return false;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const Value& element = list[size_t(i)];
    // The byte goes through quint8 because char may be signed: 0xFF has to compare as 255, not as
    // -1.
    if (!element.isInt() || element.toInt() != qint64(quint8(bytes[i]))) return false;
  }
  return true;
}
}  // namespace

bool operator==(const Value& a, const Value& b) {
  if (a.isNumber() && b.isNumber()) {
    // Two integers are compared exactly, without a detour through double. In the mixed case the
    // integer is converted first, so 3 equals 3.0, and 9007199254740993 equals 9007199254740992.0
    // because the conversion rounds it.
    if (a.isInt() && b.isInt()) return a.toInt() == b.toInt();
    return a.toDouble() == b.toDouble();
  }
  // Both mixed pairs have to be handled before the type check below, which would call bytes and a
  // list different.
  if (a.isBytes() && b.isList()) return bytesEqualList(a.toBytes(), b.toList());
  if (a.isList() && b.isBytes()) return bytesEqualList(b.toBytes(), a.toList());
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Value::Type::Null: return true;
    case Value::Type::Bool: return a.toBool() == b.toBool();
    case Value::Type::String: return a.toString() == b.toString();
    case Value::Type::DateTime: return a.toDateTime() == b.toDateTime();
    case Value::Type::List: return a.toList() == b.toList();
    case Value::Type::Bytes: return a.toBytes() == b.toBytes();
    case Value::Type::Map: {
      // Like lists compare element by element, maps compare member by
      // member; the order in which a map was written is no change.
      const ValueMap& x = a.toMap();
      const ValueMap& y = b.toMap();
      // With equal sizes and unique keys, finding each member of x in y is enough; y cannot then
      // hold a key that x lacks.
      if (x.size() != y.size()) return false;
      for (const auto& [key, value] : x) {
        const Value* other = y.get(key);
        if (!other || !(value == *other)) return false;
      }
      return true;
    }
    // Int and Double do not get this far: two numbers were compared at the top, and a number
    // beside another type failed the type check.
    default: return false;
  }
}

QString Value::debugText() const {
  switch (type()) {
    case Type::Null: return QStringLiteral("null");
    case Type::Bool: return toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Type::Int:
    // Taking the JSON form keeps the two number types apart in the text: 3 prints as "3" and 3.0
    // as "3.0".
    case Type::Double: return writeJson(*this);
    case Type::String: return toString();
    case Type::DateTime: return toDateTime().toString(Qt::ISODateWithMs);
    case Type::List: {
      QStringList parts;
      for (const Value& v : toList()) parts << v.debugText();
      return u'[' + parts.join(QStringLiteral(", ")) + u']';
    }
    case Type::Map: {
      QStringList parts;
      for (const auto& [k, v] : toMap()) parts << k + QStringLiteral(": ") + v.debugText();
      return u'{' + parts.join(QStringLiteral(", ")) + u'}';
    }
    case Type::Bytes: return QStringLiteral("<%1 bytes>").arg(toBytes().size());
  }
  return {};
}

namespace {
using Json = nlohmann::ordered_json;

Value fromJson(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return Value();
    case Json::value_t::boolean: return Value(j.get<bool>());
    case Json::value_t::number_integer: return Value(static_cast<qint64>(j.get<std::int64_t>()));
    // The parser reports integers without a minus sign as unsigned, so an ordinary 5 arrives here
    // too. Up to 9223372036854775807 the value stays an integer; 9223372036854775808 becomes a
    // double, as a cast to qint64 would turn it negative.
    case Json::value_t::number_unsigned: {
      const auto u = j.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) return Value(static_cast<qint64>(u));
      return Value(static_cast<double>(u));
    }
    case Json::value_t::number_float: return Value(j.get<double>());
    case Json::value_t::string: return Value(QString::fromStdString(j.get_ref<const std::string&>()));
    case Json::value_t::array: {
      ValueList list;
      list.reserve(j.size());
      for (const auto& e : j) list.push_back(fromJson(e));
      return Value(std::move(list));
    }
    case Json::value_t::object: {
      ValueMap map;
      for (const auto& [k, v] : j.items()) map.set(QString::fromStdString(k), fromJson(v));
      return Value(std::move(map));
    }
    default: throw FormatError(QStringLiteral("Unsupported JSON value"));
  }
}

[[noreturn]] void tooDeep() { throw FormatError(jsonTooDeepMessage()); }

// `depth` counts the lists and maps around `v`.
Json toJson(const Value& v, int depth) {
  // The outermost container is checked with depth 0, so 512 nested levels pass and the 513th,
  // which arrives with depth 512, throws before the recursion goes further.
  if ((v.isList() || v.isMap()) && depth >= kMaxJsonDepth) tooDeep();
  switch (v.type()) {
    case Value::Type::Null: return nullptr;
    case Value::Type::Bool: return v.toBool();
    case Value::Type::Int: return static_cast<std::int64_t>(v.toInt());
    case Value::Type::Double: {
      const double d = v.toDouble();
      // The library would write a NaN or an infinity as null, silently changing the value, so it
      // is refused here.
      if (!std::isfinite(d)) throw ArgumentError(QStringLiteral("Cannot write %1 as JSON").arg(d));
      return d;
    }
    case Value::Type::String: return v.toString().toStdString();
    // Converted to UTC first, so that times given in different zones for the same instant produce
    // the same text.
    case Value::Type::DateTime: return v.toDateTime().toUTC().toString(Qt::ISODateWithMs).toStdString();
    case Value::Type::List: {
      Json arr = Json::array();
      for (const Value& e : v.toList()) arr.push_back(toJson(e, depth + 1));
      return arr;
    }
    case Value::Type::Map: {
      Json obj = Json::object();
      for (const auto& [k, e] : v.toMap()) obj[k.toStdString()] = toJson(e, depth + 1);
      return obj;
    }
    case Value::Type::Bytes: {
      // Bytes become an array in the text and so take up a level like a list. The check at the top
      // covers lists and maps alone; without this one, bytes inside 512 containers would yield
      // text that parseJson refuses.
      if (depth >= kMaxJsonDepth) tooDeep();
      Json arr = Json::array();
      for (const char c : v.toBytes()) arr.push_back(static_cast<int>(static_cast<quint8>(c)));
      return arr;
    }
  }
  return nullptr;
}
}  // namespace

QString jsonTooDeepMessage() { return QStringLiteral("JSON nested deeper than %1 levels").arg(kMaxJsonDepth); }

namespace {
// `maxObjectMembers` below 0 sets no bound.
Value parseJsonWithin(const QString& text, qsizetype maxObjectMembers) {
  // The members read so far of each object being read, innermost last; -1
  // for a list.
  std::vector<qsizetype> members;
  try {
    // The parser itself keeps its nesting on the heap, but reading the
    // result recurses, so deep text is refused as it is met. The member
    // bound is checked before the parser looks the new name up.
    const Json::parser_callback_t limit = [&members, maxObjectMembers](int depth, Json::parse_event_t event, Json&) {
      switch (event) {
        case Json::parse_event_t::object_start:
        case Json::parse_event_t::array_start:
          // The parser passes 0 for the outermost container, the same count as in toJson, so
          // whatever depth can be written can also be read back.
          if (depth >= kMaxJsonDepth) tooDeep();
          // A list gets an entry as well, so that each end event pops exactly what its start event
          // pushed.
          if (maxObjectMembers >= 0) members.push_back(event == Json::parse_event_t::object_start ? 0 : -1);
          break;
        case Json::parse_event_t::key:
          // Counts the name before comparing: with a bound of 2 the third name throws. A repeated
          // name counts again, since the names themselves are not compared. A key event occurs
          // only inside an object, so the last entry is that object's count, not a list's -1.
          if (maxObjectMembers >= 0 && ++members.back() > maxObjectMembers) {
            throw FormatError(QStringLiteral("JSON object with more than %1 members").arg(maxObjectMembers));
          }
          break;
        case Json::parse_event_t::object_end:
        case Json::parse_event_t::array_end:
          if (maxObjectMembers >= 0) members.pop_back();
          break;
        case Json::parse_event_t::value: break;
      }
      // Returning true tells the parser to keep the element; false would drop it from the result.
      return true;
    };
    return fromJson(Json::parse(text.toStdString(), limit));
  } catch (const nlohmann::json::exception& e) {
    // Translates the library's exception, so that callers meet malformed text as a FormatError.
    throw FormatError(QStringLiteral("Invalid JSON: %1").arg(QString::fromUtf8(e.what())));
  }
}
}  // namespace

Value parseJson(const QString& text) { return parseJsonWithin(text, -1); }

Value parseJson(const QString& text, qsizetype maxObjectMembers) {
  // A negative bound is raised to 0, which allows only empty objects; passed on as it is, it would
  // mean no bound at all.
  return parseJsonWithin(text, std::max<qsizetype>(maxObjectMembers, 0));
}

QString writeJson(const Value& value) {
  // An indent of -1 gives one compact line, and the false leaves non-ASCII characters unescaped.
  // The replace handler substitutes U+FFFD for invalid UTF-8, where the default handler would
  // throw.
  return QString::fromStdString(toJson(value, 0).dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace qv
