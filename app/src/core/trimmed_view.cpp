/*
 * Moves two indexes inward past blanks; on an all-blank text they meet and the view is empty.
 */
#include "core/trimmed_view.h"

#include "core/text.h"

namespace qv {

QStringView trimmedView(QStringView text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isTrimmableSpace(text[begin])) ++begin;
  while (end > begin && isTrimmableSpace(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

}  // namespace qv
