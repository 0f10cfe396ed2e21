#pragma once

#include "records/tag_color_map.h"

#include <QString>
#include <optional>

namespace qv {

// Colour indexes a song may store; automatic colours are 1 to 8.
inline constexpr int kMinTagColor = 1;
inline constexpr int kMaxTagColor = 99;
// Longest stored colour text, braces included.
inline constexpr qsizetype kTagColorsJsonLimit = 1200;

// The tag trimmed and lower-cased: two tags with one key are the same tag.
QString tagColorKey(const QString& tag);

// A stored colour text read back: members with a non-empty key and an integer
// value 1 to 99, under their keys (a later one wins). Absent, empty, "{}",
// text that is not JSON and JSON that is no object give the empty map.
TagColorMap decodeTagColors(const std::optional<QString>& stored);

// The canonical text: valid entries under their keys, in key order, written
// compactly and cut before the first entry that would pass 1200 characters.
// "{}" when nothing survives.
QString encodeTagColorsJson(const TagColorMap& colors);
// As encodeTagColorsJson, but absent instead of "{}": the cloud field value.
std::optional<QString> encodeTagColors(const TagColorMap& colors);

// 32-bit FNV-1a over the text's UTF-8 bytes.
quint32 fnv1a32(const QString& text);
// The automatic colour of a tag key, 1 to 8.
int autoTagColor(const QString& key);

// Orders two tags by their keys (UTF-16 code units): <0, 0 or >0.
int compareTagNames(const QString& a, const QString& b);

// Same entries with the same values, whatever their order.
bool sameTagColors(const TagColorMap& a, const TagColorMap& b);

}  // namespace qv
