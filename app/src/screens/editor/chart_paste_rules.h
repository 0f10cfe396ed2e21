#pragma once

// The rules that tell a chart arriving in the editor's chart field from an
// ordinary edit, and the title field's refusal of the clipboard text a chart
// was just imported from. Pure; any thread.

#include "import/detect.h"

#include <QString>
#include <optional>

namespace qv {

// How many characters the edit from `before` to `after` inserted: the new
// length less the common prefix and the common suffix (the suffix never
// reaching into the prefix).
qsizetype insertedCharacterCount(const QString& before, const QString& after);

struct SpliceBounds {
  qsizetype prefix = 0;
  qsizetype suffix = 0;
  bool operator==(const SpliceBounds&) const = default;
};

// The common prefix and suffix of `body` and `text` (UTF-16 units), their
// sum at most the shorter length; `prefixFirst` says which is counted in
// full first.
SpliceBounds spliceBounds(const QString& body, const QString& text, bool prefixFirst);

// The chart pasted into an auto-filled chart `body`, giving `text` with the
// cursor at `cursor`: the inserted part when it holds a line feed and is a
// confidently detected chart (no link); the whole text when it replaced
// more than nine tenths of the body; none for an ordinary edit.
std::optional<QString> freshImportFromEdit(const QString& body, const QString& text, qsizetype cursor);

// The title field's filter: true when the edit from `oldText` (selection
// `selectionStart` to `selectionEnd`) to `newText` put `clipboardRaw`
// (line breaks aside) in place of the selection, so the title keeps its
// old value. An empty clipboard text or a negative bound refuses nothing.
bool refusesSameClipboardPaste(const QString& clipboardRaw, const QString& oldText, qsizetype selectionStart,
                               qsizetype selectionEnd, const QString& newText);

}  // namespace qv
