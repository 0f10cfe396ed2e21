/*
 * Builds the text runs for an overridden value in reading order; the setlist's value is added even
 * when empty, while an empty prefix or suffix adds no run.
 */
#include "ui/setlist_value_mark.h"

namespace qv {

std::vector<StyledRun> SetlistValueMark::span(const TextStyle& base, const QColor& accent) const {
  std::vector<StyledRun> runs;
  if (!prefix.isEmpty()) runs.push_back({prefix, base});
  if (songValue) {
    runs.push_back({*songValue, base, true});
    runs.push_back({QStringLiteral(" "), base});
  }
  TextStyle marked = base.withColor(accent);
  marked.weight = 600;
  runs.push_back({setlistValue, marked});
  if (!suffix.isEmpty()) runs.push_back({suffix, base});
  return runs;
}

}  // namespace qv
