#pragma once

// A chart note resolved against the current chart text, and the chart
// view's request to reveal a just-saved note's pin. Plain values.

#include "records/note.h"

#include <QString>
#include <optional>

namespace qv {

struct ResolvedNote {
  Note note;
  bool isOwn = false;            // written by the current user
  std::optional<int> lineIndex;  // the chart line its anchor resolved to
  bool orphaned = false;         // its anchor matches no line any more
};

struct NoteRevealRequest {
  QString noteId;
  qint64 serial = 0;
  bool operator==(const NoteRevealRequest&) const = default;
};

}  // namespace qv
