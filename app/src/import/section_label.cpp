/*
 * Recognises section headings by a fixed word list and picks their ChordPro environment by
 * substring.
 */
#include "import/section_label.h"

#include "core/ecma_regex.h"
#include "core/text.h"
#include "core/trimmed_view.h"

namespace qv {

std::optional<QString> plainSectionLabel(QStringView line) {
  // Compiled once per thread, so threads share no regex object.
  static thread_local const EcmaRegex label(
      QStringLiteral("^(?:intro|verse|pre-?chorus|chorus|bridge|outro|instrumental|interlude|solo|tag|coda|refrain|"
                     "hook|ending|break|riff)\\b[\\w .()-]{0,16}:?$"),
      {.caseInsensitive = true});
  QStringView trimmed = trimmedView(line);
  if (!label.hasMatch(trimmed)) return std::nullopt;
  // The colon goes before the second trim, so "Verse 2 :" gives "Verse 2" without the space.
  if (trimmed.endsWith(u':')) trimmed.chop(1);
  return trimUnicode(trimmed);
}

QString envNameForLabel(QStringView label) {
  const QString lower = label.toString().toLower();
  if (lower.contains(u"chorus")) return QStringLiteral("chorus");
  if (lower.contains(u"bridge")) return QStringLiteral("bridge");
  return QStringLiteral("verse");
}

}  // namespace qv
