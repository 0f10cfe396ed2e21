#pragma once

// The key dialog: one of the twelve roots, major or minor. The song editor
// sets a song's key with it; the chart view sets a key or transposes from
// the song's key. It saves nothing: it answers the chosen key in standard
// spelling, or none when cancelled.
//
// Thread: the UI thread.

#include "chordpro/notation.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>

class QWidget;

namespace qv {

struct KeyDialogOptions {
  bool chartView = false;
  bool hasChords = true;
  bool saveToSetlist = false;
  // With it the dialog transposes: it shows the move from this key and
  // keeps the starting key's quality.
  std::optional<QString> transposeFromKey{};
};

// What the dialog holds and shows, without the view.
class KeyDialogModel {
 public:
  KeyDialogModel(const std::optional<QString>& startKey, KeyDialogOptions options);

  int pitchClass() const { return pitchClass_; }
  bool minor() const { return minor_; }
  // The chosen key in standard spelling ("Db", "C#m").
  QString keyText() const;
  // From the source key to keyText, in -5..+6; 0 without a source key.
  int offset() const;
  bool hasSourceKey() const;
  const KeyDialogOptions& options() const { return options_; }

  void step(int delta);
  void setMinor(bool minor) { minor_ = minor; }
  void toggleMinor() { minor_ = !minor_; }

  // "The song's key", "Chords move up 2, from G" or "Up 2, from G"; keys
  // shown in `notation`. Empty without a source key.
  QString modeLine(ChordNotation notation) const;
  QString caption(ChordNotation notation) const;
  QString confirmLabel() const;

 private:
  KeyDialogOptions options_;
  int pitchClass_ = 0;
  bool minor_ = false;
};

// Opens the dialog over `context` and answers the confirmed key, or none.
QCoro::Task<std::optional<QString>> showKeyDialog(QWidget* context, std::optional<QString> startKey,
                                                  KeyDialogOptions options = {});

}  // namespace qv
