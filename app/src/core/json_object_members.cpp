/*
 * Reads a JSON object into a flat list of its members and writes such a list back as JSON. Parser
 * events drive a stack of frames, one per open object or array: a finished value goes into the
 * innermost frame, and a closed container becomes a value of its parent. Values directly in the
 * outermost object are appended to the member list instead, which keeps their order and repeated
 * names.
 */
#include "core/json_object_members.h"

#include "core/errors.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace qv {
namespace {

using SaxJson = nlohmann::json;

// Builds the values of one parse from its events. The members of the
// outermost object go straight into a list, never through a map.
class MemberReader final : public nlohmann::json_sax<SaxJson> {
 public:
  bool null() override { return put(Value()); }
  bool boolean(bool b) override { return put(Value(b)); }
  bool number_integer(number_integer_t i) override { return put(Value(static_cast<qint64>(i))); }
  // The parser sends non-negative integers here and negative ones to number_integer.
  // 9223372036854775807 stays an integer; 9223372036854775808 is one past the qint64 range and
  // becomes a double.
  bool number_unsigned(number_unsigned_t u) override {
    // Integers beyond 64 bits become doubles, as parseJson reads them.
    if (u <= static_cast<number_unsigned_t>(std::numeric_limits<qint64>::max())) {
      return put(Value(static_cast<qint64>(u)));
    }
    return put(Value(static_cast<double>(u)));
  }
  bool number_float(number_float_t d, const string_t&) override { return put(Value(d)); }
  bool string(string_t& s) override { return put(Value(QString::fromStdString(s))); }
  bool binary(binary_t&) override { return false; }  // JSON text has none
  bool start_object(std::size_t) override {
    open();
    frames_.push_back(Frame{.isObject = true});
    return true;
  }
  bool key(string_t& k) override {
    // The name waits in its own frame, so keys read inside a nested value cannot overwrite it.
    frames_.back().key = QString::fromStdString(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    open();
    frames_.push_back(Frame{.isObject = false});
    return true;
  }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    // Throwing leaves sax_parse at once, which is why its result needs no check.
    throw FormatError(QStringLiteral("Invalid JSON: %1").arg(QString::fromUtf8(e.what())));
  }

  bool isObject() const { return rootIsObject_; }
  JsonMembers takeMembers() { return std::move(members_); }

 private:
  struct Frame {
    bool isObject = false;
    QString key{};
    ValueList list{};
    ValueMap map{};
  };

  // Values nest no deeper than parseJson reads them.
  void open() const {
    // Tested before the push: kMaxJsonDepth containers may be open at once, and the next one
    // throws.
    if (frames_.size() >= static_cast<std::size_t>(kMaxJsonDepth)) {
      throw FormatError(jsonTooDeepMessage());
    }
  }

  bool put(Value v) {
    if (frames_.empty()) return true;  // a scalar at the top: no object
    Frame& f = frames_.back();
    if (!f.isObject) {
      f.list.push_back(std::move(v));
    } else if (frames_.size() == 1) {
      members_.emplace_back(f.key, std::move(v));
    } else {
      f.map.set(f.key, std::move(v));
    }
    return true;
  }

  // In {"a":[1,2]} the end of the array pops its frame first; put then finds one frame left and
  // appends "a" with the list to members_.
  bool close() {
    Frame done = std::move(frames_.back());
    frames_.pop_back();
    if (frames_.empty()) {
      rootIsObject_ = done.isObject;
      return true;
    }
    return put(done.isObject ? Value(std::move(done.map)) : Value(std::move(done.list)));
  }

  std::vector<Frame> frames_;
  JsonMembers members_;
  bool rootIsObject_ = false;
};

}  // namespace

std::optional<JsonMembers> parseJsonObjectMembers(const QString& text) {
  MemberReader reader;
  SaxJson::sax_parse(text.toStdString(), &reader);
  if (!reader.isObject()) return std::nullopt;
  return reader.takeMembers();
}

QString writeJsonObjectMembers(const JsonMembers& members) {
  QString out(u'{');
  bool first = true;
  for (const auto& [name, value] : members) {
    if (!first) out += u',';
    first = false;
    // Writing the name as a string value gives it the same quoting and escaping.
    out += writeJson(Value(name));
    out += u':';
    out += writeJson(value);
  }
  out += u'}';
  return out;
}

}  // namespace qv
