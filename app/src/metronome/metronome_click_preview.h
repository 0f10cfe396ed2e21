#pragma once

// The sample clicks of the settings dialog: one click of a chosen sound,
// and the click output held open while the dialog's Metronome tab is shown
// so that the sample sounds without delay.
//
// Thread: the UI thread. The engine outlives the preview.

#include "settings/metronome_click_options.h"

#include <QObject>

namespace qv {

class MetronomeClickEngine;

class MetronomeClickPreview : public QObject {
  Q_OBJECT
 public:
  // Over the process-wide engine (metronomeClickEngine()).
  explicit MetronomeClickPreview(QObject* parent = nullptr);
  MetronomeClickPreview(MetronomeClickEngine& engine, QObject* parent = nullptr);
  // Releases the hold, as dispose does.
  ~MetronomeClickPreview() override;

  // True: the engine holds its output open on behalf of the preview; false
  // releases that hold. Nothing after dispose.
  void setVisible(bool visible);
  // Prepares the engine (a prepared one completes at once), then, unless
  // the preview was disposed meanwhile, plays one unaccented click of
  // `sound`. Nobody awaits it; nothing after dispose.
  void play(MetronomeClickSound sound);
  // Marks the preview disposed and releases its hold. A second call does
  // nothing.
  void dispose();

  bool isDisposed() const { return disposed_; }

 private:
  MetronomeClickEngine& engine_;
  bool disposed_ = false;
};

}  // namespace qv
