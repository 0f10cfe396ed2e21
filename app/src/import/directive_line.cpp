/*
 * Reads a directive's name from a line and tells which names fence tab and grid blocks; callers
 * pass the line trimmed, as a space outside the braces gives no name, and compare the lower-case
 * name that comes back.
 */
#include "import/directive_line.h"

#include "core/text.h"

namespace qv {

std::optional<QString> directiveNameOf(QStringView line) {
  if (line.size() < 2 || !line.startsWith(u'{') || !line.endsWith(u'}')) return std::nullopt;
  QStringView inner = line.mid(1, line.size() - 2);
  if (const qsizetype colon = inner.indexOf(u':'); colon >= 0) inner = inner.left(colon);
  const QString name = trimUnicode(inner);
  // '{a}{b}' ends here, its inside being 'a}{b', and so does '{}'.
  if (name.isEmpty() || name.contains(u'{') || name.contains(u'}')) return std::nullopt;
  return name.toLower();
}

bool isChordProDirectiveLine(QStringView line) { return directiveNameOf(line).has_value(); }

bool isVerbatimSectionOpener(QStringView name) {
  return name == u"sot" || name == u"start_of_tab" || name == u"sog" || name == u"start_of_grid";
}

bool isVerbatimSectionCloser(QStringView name) {
  return name == u"eot" || name == u"end_of_tab" || name == u"eog" || name == u"end_of_grid";
}

}  // namespace qv
