#pragma once

// A value a setlist overrides: the setlist's value beside the song's own,
// struck through. The setlist views own it from then on.
//
// Pure value; any thread.

#include "ui/theme/text_styles.h"

#include <QColor>
#include <QString>
#include <optional>
#include <vector>

namespace qv {

// A piece of one line of text in its own style; painted with drawText, so
// a text that looks like markup shows literally.
struct StyledRun {
  QString text;
  TextStyle style;
  bool struckOut = false;
};

struct SetlistValueMark {
  QString setlistValue;
  std::optional<QString> songValue;
  QString prefix;
  QString suffix;

  // The prefix in `base` (when not empty), the song's value struck through
  // and a space (when present), the setlist's value in `accent` at weight
  // 600, then the suffix in `base` (when not empty).
  std::vector<StyledRun> span(const TextStyle& base, const QColor& accent) const;
};

}  // namespace qv
