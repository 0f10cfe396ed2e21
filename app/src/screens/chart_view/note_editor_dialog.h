#pragma once

// The note editor: writes or changes the text of one chart note and
// chooses who sees it (only its author, or the whole band); for an existing
// note it also offers to delete it or to move it to another chart line. It
// writes nothing: it answers the user's choice for the notes layer to
// write, or none when cancelled or saved empty.
//
// Thread: the UI thread.

#include "db/tables/column_enums.h"
#include "keyboard/intent.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>

class QWidget;

namespace qv {

// Flips the visibility (Ctrl+E) while sharing is allowed.
inline constexpr Intent ToggleNoteVisibilityIntent{"ToggleNoteVisibilityIntent"};

enum class NoteEditorAction {
  save,
  remove,    // delete the note
  reanchor,  // move it to another chart line
};

struct NoteEditorResult {
  NoteEditorAction action = NoteEditorAction::save;
  // Trimmed for save; as typed for remove and reanchor.
  QString body;
  NoteVisibility visibility = NoteVisibility::Private;
};

struct NoteEditorOptions {
  bool allowDelete = false;
  bool allowReanchor = false;
  // The title while the visibility is band; none: the title throughout.
  std::optional<QString> bandTitle{};
  QString initial{};
  NoteVisibility initialVisibility = NoteVisibility::Private;
};

// Opens the editor over `context`'s navigator. Without `sharingAllowed`
// (an anonymous identity) there is no visibility toggle and Ctrl+E does
// nothing. Completes with the choice, or none.
QCoro::Task<std::optional<NoteEditorResult>> showNoteEditorDialog(QWidget* context, bool sharingAllowed, QString title,
                                                                  NoteEditorOptions options = {});

}  // namespace qv
