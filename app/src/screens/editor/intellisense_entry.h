#pragma once

// One suggestion of the chart field: a directive reference row or a chord,
// with what accepting it inserts and where the caret then goes. Pure
// values; any thread.

#include "chordpro/directive_reference.h"
#include "screens/editor/chord_pro_completion.h"

#include <QString>
#include <variant>

namespace qv {

enum class IntellisenseEntryKind { directive, chord };

struct IntellisenseEntry {
  std::variant<ChordProDirectiveInfo, ChordSuggestion> value;

  IntellisenseEntryKind kind() const {
    return std::holds_alternative<ChordProDirectiveInfo>(value) ? IntellisenseEntryKind::directive
                                                                : IntellisenseEntryKind::chord;
  }
  const ChordProDirectiveInfo* directive() const { return std::get_if<ChordProDirectiveInfo>(&value); }
  const ChordSuggestion* chord() const { return std::get_if<ChordSuggestion>(&value); }
  // The row's label: the directive's name or the chord in the user's notation.
  QString label() const { return directive() ? directive()->name : chord()->text(); }
  // "[chord]", "{name}" or "{name: }".
  QString insertion() const { return directive() ? directive()->insertion() : u'[' + chord()->text() + u']'; }
  // The caret after accepting, from the start of the insertion.
  qsizetype caretOffset() const { return directive() ? directive()->caretOffsetInInsertion() : insertion().size(); }
};

}  // namespace qv
