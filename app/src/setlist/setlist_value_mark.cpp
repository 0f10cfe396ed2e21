/*
 * Builds the ordered, styled pieces of text that show a setlist's value beside the song's own.
 */
#include "setlist/setlist_value_mark.h"

namespace qv {

QList<SetlistValueMarkPart> SetlistValueMark::parts() const {
  QList<SetlistValueMarkPart> out;
  if (!prefix.isEmpty()) out.push_back({prefix, SetlistValueMarkStyle::Base});
  if (songValue) {
    out.push_back({*songValue, SetlistValueMarkStyle::Struck});
    out.push_back({QStringLiteral(" "), SetlistValueMarkStyle::Base});
  }
  // Added even when empty, so the list always has at least one part.
  out.push_back({value, SetlistValueMarkStyle::Accent});
  if (!suffix.isEmpty()) out.push_back({suffix, SetlistValueMarkStyle::Inherited});
  return out;
}

}  // namespace qv
