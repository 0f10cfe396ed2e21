/*
 * Converts tag colours between map and stored text, and derives automatic colours and tag order.
 * Decoding, encoding and ordering all go through tagColorKey, so " Rock" and "rock" meet in one
 * entry; hashing and the equality test take keys as they are given.
 */
#include "records/tag_colors.h"

#include "core/errors.h"
#include "core/plain_value.h"
#include "core/text.h"

namespace qv {

namespace {
bool isStoredColor(qint64 value) { return value >= kMinTagColor && value <= kMaxTagColor; }
}  // namespace

QString tagColorKey(const QString& tag) { return trimUnicode(tag).toLower(); }

TagColorMap decodeTagColors(const std::optional<QString>& stored) {
  if (!stored || stored->isEmpty() || *stored == u"{}") return {};
  Value parsed;
  try {
    parsed = parseJson(*stored);
  } catch (const FormatError&) {
    return {};
  }
  if (!parsed.isMap()) return {};
  TagColorMap out;
  for (const auto& [tag, value] : parsed.toMap()) {
    // The range is checked on the 64-bit value, so the narrowing to int below loses nothing.
    if (!value.isInt() || !isStoredColor(value.toInt())) continue;
    const QString key = tagColorKey(tag);
    if (key.isEmpty()) continue;
    out.insert(key, static_cast<int>(value.toInt()));
  }
  return out;
}

QString encodeTagColorsJson(const TagColorMap& colors) {
  if (colors.isEmpty()) return QStringLiteral("{}");
  TagColorMap canonical;
  // When two raw keys fold into one, the later in map order wins: "Rock" 3 and "rock" 5 give 5, as
  // upper case sorts first.
  for (auto it = colors.begin(); it != colors.end(); ++it) {
    if (!isStoredColor(it.value())) continue;
    const QString key = tagColorKey(it.key());
    if (!key.isEmpty()) canonical.insert(key, it.value());
  }
  QString text = QStringLiteral("{");
  for (auto it = canonical.begin(); it != canonical.end(); ++it) {
    QString entry = text.size() > 1 ? QStringLiteral(",") : QString();
    entry += writeJson(Value(it.key())) + u':' + QString::number(it.value());
    // The 1 keeps room for the closing brace: after 1190 characters an entry of 9 fits, one of 10
    // doesn't.
    if (text.size() + entry.size() + 1 > kTagColorsJsonLimit) break;
    text += entry;
  }
  return text + u'}';
}

std::optional<QString> encodeTagColors(const TagColorMap& colors) {
  QString text = encodeTagColorsJson(colors);
  if (text == u"{}") return std::nullopt;
  return text;
}

quint32 fnv1a32(const QString& text) {
  quint32 hash = 0x811C9DC5u;
  for (const char byte : text.toUtf8()) {
    // Without the unsigned cast, a byte above 0x7F could sign-extend and disturb the upper bits.
    hash ^= static_cast<quint8>(byte);
    hash *= 0x01000193u;
  }
  return hash;
}

// The low three bits give 0 to 7, so a remainder of 5 becomes colour 6.
int autoTagColor(const QString& key) { return static_cast<int>(fnv1a32(key) & 7u) + 1; }

int compareTagNames(const QString& a, const QString& b) { return tagColorKey(a).compare(tagColorKey(b)); }

bool sameTagColors(const TagColorMap& a, const TagColorMap& b) {
  // With equal sizes and unique keys, finding each entry of a in b is enough.
  if (a.size() != b.size()) return false;
  for (auto it = a.begin(); it != a.end(); ++it) {
    auto other = b.find(it.key());
    if (other == b.end() || other.value() != it.value()) return false;
  }
  return true;
}

}  // namespace qv
