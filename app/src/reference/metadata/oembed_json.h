#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace qv {

// The text fields of an oEmbed answer, in the order asked for.
using OEmbedFields = std::vector<std::optional<QString>>;

// The fields `names` of `body` when it is a JSON object whose every such
// field is a string, null or absent (null and absent give none); none for
// any other body.
std::optional<OEmbedFields> oEmbedFields(const QByteArray& body, const QStringList& names);

}  // namespace qv
