#pragma once

// The key, capo and tempo overrides of one setlist entry, edited beside
// the song's own values: the model (the rules of the three rows) and the
// dialog over it.
//
// Thread: the UI thread.

#include "records/setlist.h"
#include "records/song.h"
#include "ui/setlist_value_mark.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

namespace qv {

// The state of the dialog without its widgets.
class EntryOverrideModel {
 public:
  EntryOverrideModel(SetlistEntry entry, SongSummary song);

  const std::optional<QString>& songKey() const { return songKey_; }
  int keyOffset() const { return keyOffset_; }
  std::optional<qint64> capo() const { return capo_; }
  const QString& tempoText() const { return tempoText_; }

  // The song's key moved by the offset; none without offset or song key.
  std::optional<QString> resultKey() const;
  std::optional<int> typedTempo() const;
  // None when nothing is typed or it equals the song's tempo, else 20..300.
  std::optional<qint64> resultTempo() const;

  void changeKeyOffset(int delta) { keyOffset_ += delta; }
  void resetKey() { keyOffset_ = 0; }
  // Up from "As charted" is Capo 0; down from Capo 0 is "As charted".
  void changeCapo(int delta);
  void resetCapo() { capo_.reset(); }
  // Empty starts at 120, else moves by delta within 20..300.
  void stepTempo(int delta);
  void setTempoText(QString text) { tempoText_ = std::move(text); }
  void resetTempo();

  // "In this setlist only · the song keeps G, Capo 2, 96 bpm".
  QString caption(const QString& displayedSongKey) const;
  // The entry with the three overrides of the model; song id and order kept.
  SetlistEntry result() const;

  const SongSummary& song() const { return song_; }

 private:
  SetlistEntry entry_;
  SongSummary song_;
  std::optional<QString> songKey_;
  int keyOffset_ = 0;
  std::optional<qint64> capo_;
  QString tempoText_;
};

// The dialog's key: runs of text on one line, centred (the song's key
// struck through beside the setlist's key in the accent colour, or the
// song's key alone).
class OverrideKeyMark final : public QWidget {
 public:
  explicit OverrideKeyMark(QWidget* parent = nullptr);
  void setRuns(std::vector<StyledRun> runs);
  // The runs as drawn.
  const std::vector<StyledRun>& runs() const { return runs_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont fontOf(const StyledRun& run) const;
  std::vector<StyledRun> runs_;
};

// Opens the dialog over `context`; gives the entry with the chosen
// overrides, or none when cancelled. It closes once, however often Enter
// or Esc is pressed.
QCoro::Task<std::optional<SetlistEntry>> showEntryOverrideDialog(QWidget* context, SetlistEntry entry,
                                                                 SongSummary song);

}  // namespace qv
