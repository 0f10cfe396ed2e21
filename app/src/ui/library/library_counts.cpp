/*
 * Builds the count texts of the library, with libraryCountLabel and bandCountsLabel both leaving
 * the choice of singular or plural to countWithNoun.
 */
#include "ui/library/library_counts.h"

namespace qv {

QString countWithNoun(int count, const QString& noun) {
  return count == 1 ? QStringLiteral("1 ") + noun : QString::number(count) + u' ' + noun + u's';
}

QString libraryCountLabel(const QString& noun, int total, int shown) {
  if (total == 0 || shown == 0) return {};
  if (shown == total) return countWithNoun(total, noun);
  // The noun follows the total, not the shown count: 1 of 3 gives "1 of 3 songs".
  return QString::number(shown) + QStringLiteral(" of ") + countWithNoun(total, noun);
}

QString bandCountsLabel(int setlistCount, int songCount) {
  return countWithNoun(songCount, QStringLiteral("song")) + QStringLiteral(" · ") +
         countWithNoun(setlistCount, QStringLiteral("setlist"));
}

}  // namespace qv
