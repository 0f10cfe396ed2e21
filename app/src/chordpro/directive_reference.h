#pragma once

// The built-in catalogue of the ChordPro directives the application
// understands, with help and an example for each: the song editor offers its
// rows as suggestions after "{" and explains the directive under the caret.
// The table is constant; lookups are pure and may run on any thread.

#include <QString>
#include <optional>
#include <vector>

namespace qv {

// One row of the catalogue.
struct ChordProDirectiveInfo {
  // The canonical directive name.
  QString name;
  // Its short alias (see directiveAliases()), when it has one.
  std::optional<QString> alias;
  // The placeholder word of its value; absent for directives without one.
  std::optional<QString> argument;
  // One or two sentences shown to the user.
  QString help;
  // A complete example line.
  QString example;

  // "{name}", or "{name: }" for a directive with a value.
  QString insertion() const;
  // Where the caret goes after inserting: the end, or just before the "}" of
  // a directive with a value.
  qsizetype caretOffsetInInsertion() const;

  bool operator==(const ChordProDirectiveInfo& other) const = default;
};

// The rows whose name or alias equals `typed` (lower-cased, not trimmed),
// then those whose name or alias starts with it, each group in table order;
// all 26 rows for the empty text.
std::vector<ChordProDirectiveInfo> matchChordProDirectives(const QString& typed);

// The row of a directive name (trimmed, lower-cased, aliases resolved); for
// another section delimiter such as 'start_of_solo' a generic row without
// alias or argument; absent for anything else.
std::optional<ChordProDirectiveInfo> chordProDirectiveInfo(const QString& name);

}  // namespace qv
