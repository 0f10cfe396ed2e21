#pragma once

// The stage's one-row top strip: close, title and facts, the position
// counter and the display controls. It never wraps: as it narrows it folds
// controls away in a fixed order (their keys still work).
//
// Thread: the UI thread.

#include "screens/stage/stage_layout_rules.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;

namespace qv::detail {

class StageTextLine;

struct StageStripInputs {
  QString title;
  QString artist;
  std::optional<QString> key;
  bool keyMarked = false;
  int capo = 0;
  bool capoMarked = false;
  std::optional<qint64> tempo;
  bool tempoMarked = false;
  std::optional<QString> counter;
  bool hasChordsToggle = false;
  bool textChart = true;
  bool showChords = true;
  bool showComments = false;
  bool paperStage = false;
  bool sidebarAvailable = false;
  bool sidebarShown = false;
  QColor accent;
  QColor commentAccent;
  QColor text;
  QColor muted;
  QColor faint;
  friend bool operator==(const StageStripInputs&, const StageStripInputs&) = default;
};

struct StageStripActions {
  std::function<void()> close;
  std::function<void()> toggleChords;
  std::function<void()> toggleComments;
  std::function<void()> smaller;
  std::function<void()> bigger;
  std::function<void()> togglePaperStage;
  std::function<void()> toggleSidebar;
  // Builds the metronome toggle in the strip's colours.
  std::function<QWidget*(const StageStripInputs& inputs, QWidget* parent)> buildMetronomeToggle;
};

class StageTopStrip final : public QWidget {
  Q_OBJECT
 public:
  explicit StageTopStrip(StageStripActions actions, QWidget* parent = nullptr);

  // Builds the strip again when the inputs differ; when only its texts
  // differ (the next song's title, facts and position), it relabels the
  // strip and keeps its controls.
  void setInputs(const StageStripInputs& inputs);
  const StripFold& fold() const { return fold_; }
  // The counter's measured width (size 13, weight 600, the window's text
  // scaling); 0 without one.
  double counterWidth() const;
  // The second line under the title, as shown.
  QString secondLine() const;
  // The controls by name ("close", "chords", "comments", "smaller",
  // "bigger", "metronome", "paper", "sidebar", "counter"); null when absent.
  QWidget* control(const QString& name) const;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void relabel();
  void applyFold();
  QWidget* addToggle(const QString& name, QWidget* glyph, bool selected, const QString& label, const QString& shortcut,
                     std::function<void()> action);

  StageStripActions actions_;
  std::optional<StageStripInputs> inputs_;
  StripFold fold_;
  QHBoxLayout* row_;
  StageTextLine* title_ = nullptr;
  StageTextLine* second_ = nullptr;
  QWidget* counter_ = nullptr;
  StageTextLine* counterLabel_ = nullptr;
  QHash<QString, QPointer<QWidget>> controls_;
};

}  // namespace qv::detail
