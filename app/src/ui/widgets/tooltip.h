#pragma once

// Our own tooltip: a bubble in the window's overlay layer that shows lines
// of plain text, each optionally followed by key caps, and lets the pointer
// pass through it. QToolTip is never used for user, library, peer or error
// text, since it renders text that looks like markup as rich text.
//
// Thread: the UI thread.

#include "core/attached.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

namespace qv {

// The theme's wait before a tooltip shows.
inline constexpr std::chrono::milliseconds kTooltipWait{500};

struct TooltipLine {
  QString text;
  QString keys;  // shown as large key caps three spaces after the text; empty for none
};

class TooltipBubble : public QWidget {
  Q_OBJECT
 public:
  // An entry of the overlay layer of `target`'s window, reading `target`'s
  // scopes. Hidden at first.
  explicit TooltipBubble(QWidget* target);

  void setLines(const std::vector<TooltipLine>& lines);
  // The text of the lines, joined by line breaks (key caps left out).
  QString text() const;

  // Shows the bubble centred below `target` (above it when `below` is
  // false), kept inside the window.
  void showBy(const QWidget* target, bool below);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void applyLook();
  std::vector<TooltipLine> lines_;
};

// Shows a TooltipBubble for `target`: after the wait once the pointer rests
// on it, or only when asked (`manual`). Leaving, pressing and hiding the
// target take the bubble away. Attached to `target`.
class HoverTooltip : public QObject, public AttachedMark {
  Q_OBJECT
 public:
  HoverTooltip(QWidget* target, std::vector<TooltipLine> lines, std::chrono::milliseconds wait = kTooltipWait,
               bool below = true, bool manual = false);

  // The tooltip attached to `target`, or null.
  static HoverTooltip* of(const QWidget* target);

  void setLines(std::vector<TooltipLine> lines);
  const std::vector<TooltipLine>& lines() const { return lines_; }
  void setPlacement(std::chrono::milliseconds wait, bool below);
  std::chrono::milliseconds wait() const { return wait_; }
  bool placedBelow() const { return below_; }

  // Starts the wait as the pointer's arrival does.
  void startWait();
  void showNow();
  void hideNow();
  // The bubble while shown, else null.
  TooltipBubble* shownBubble() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* target() const { return static_cast<QWidget*>(parent()); }
  QTimer* waitTimer();

  std::vector<TooltipLine> lines_;
  std::chrono::milliseconds wait_;
  bool below_;
  bool manual_;
  QTimer* timer_ = nullptr;
  QPointer<TooltipBubble> bubble_;
};

}  // namespace qv
