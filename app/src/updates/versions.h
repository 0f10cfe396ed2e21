#pragma once

#include <QString>
#include <optional>

namespace qv {

// Compares two dotted versions part by part: -1 when `a` is older, 1 when
// newer, 0 when equal. Both are trimmed; a part that is no integer counts as
// 0, and a missing part as 0, so "1.2" = "1.2.0" = "1.2.beta" and
// "1.10" > "1.9".
int compareVersions(const QString& a, const QString& b);

// Whether `candidate` is newer than `current`.
bool isNewerVersion(const QString& candidate, const QString& current);

// Whether `current` is older than `minimum`; false when either is blank or
// the minimum is none.
bool isBelowMinimumVersion(const QString& current, const std::optional<QString>& minimum);

// When the update dialog is due, given the version the user silenced it at.
struct UpdateDismissalPolicy {
  // False unless `latest` is newer than `current`; then true when nothing
  // was dismissed, else isStale.
  static bool shouldShowDialog(const std::optional<QString>& dismissedAt, const QString& current,
                               const QString& latest);
  // The stored version differs from the installed one, as text: the box
  // silences every newer release until the installed version changes.
  static bool isStale(const QString& dismissedAt, const QString& current);
};

}  // namespace qv
