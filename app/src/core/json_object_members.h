#pragma once

#include "core/plain_value.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace qv {

// A JSON object as its members in text order, one entry per member as
// written (a repeated name appears twice). For stored objects of thousands of
// members, which a ValueMap, whose lookups are linear, would make quadratic
// to read and to write.
using JsonMembers = std::vector<std::pair<QString, Value>>;

// The top-level members of `text` when it is a JSON object, read in one
// pass; absent when the text is JSON of another kind. Each member's value is
// read as parseJson reads values. Throws FormatError on text that is not
// JSON. Any thread.
std::optional<JsonMembers> parseJsonObjectMembers(const QString& text);

// As parseJson, and also throws FormatError as soon as one object has more
// than `maxObjectMembers` members. Ordered objects look each new name up
// among the names before it, so text from outside that may hold huge
// objects is read with a bound. Any thread.
Value parseJson(const QString& text, qsizetype maxObjectMembers);

// The compact JSON of an object with these members in this order, each name
// and value written as writeJson writes them; names are not checked for
// repeats. Throws ArgumentError for a NaN or infinite double. Any thread.
QString writeJsonObjectMembers(const JsonMembers& members);

}  // namespace qv
