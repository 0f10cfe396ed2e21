#pragma once

// The pin that stands in for a line's notes when there is no room for open
// cards beside it: a 32 × 32 square on the chart canvas whose card opens in
// the window's overlay layer on hover or on click.
//
// States of a pin:
//
//   closed ──pointer enters──▶ openByHover ──pointer leaves──▶ closed
//     │                           │
//     │ click                     │ click
//     ▼                           ▼
//   pinned ◀──────────────────────┘     (openNoteId holds the pin's id)
//     │
//     ├─click on the pin──▶ hoverSuppressed ──pointer leaves the pin──▶ closed
//     ├─click outside the card──▶ closed (suppressed while still hovering)
//     └─another pin pinned / openNoteId cleared──▶ closed or openByHover
//
// A pin that is hidden (a page pushed over the chart) closes its card at
// once, unpinning it, since the card lives in the window's overlay above
// whatever replaced the chart.
//
// Leaving the pin for its card keeps the card open: Qt delivers the pin's
// leave before the card's enter, so hiding waits until the events of that
// move have been delivered.
//
// The open card is an entry of the window's overlay layer at the pop-up
// level, owned by the pin, so its theme and text scale are the pin's. It
// follows the pin when the chart scrolls or the window is resized. While
// the card is pinned the entry covers the window and catches, under the
// card, the taps that close it.
//
// Thread: the UI thread. The notifier and the callbacks are the host's and
// must outlive the pin.

#include "ui/chart/note_cards.h"
#include "ui/chart/note_geometry.h"
#include "ui/chart/resolved_note.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace qv {

// The id of the note whose pin card is pinned open, shared by every pin of
// a chart, so that at most one is pinned at a time.
class OpenNoteNotifier final : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  const std::optional<QString>& value() const { return value_; }
  // Tells the listeners when the value differs.
  void setValue(std::optional<QString> value);

 Q_SIGNALS:
  void changed();

 private:
  std::optional<QString> value_;
};

// The pin's drawing: a 20 × 20 square of radius 3 in the tertiary container
// colour with a push-pin icon of 14, the count from 2 notes ("9+" from 10)
// at its bottom right and a "?" in the error colour at its top right when a
// note lost its line.
struct NotePinGlyph {
  bool hasOrphan = false;
  int count = 1;

  static constexpr qreal kSquare = 20;
  static constexpr qreal kRadius = 3;
  static constexpr qreal kIcon = 14;
  // The count shown, or none for a single note.
  std::optional<QString> countText() const;
  // Paints centred in `box`.
  void paint(QPainter& painter, const QRectF& box, QWidget* themed) const;
};

struct AnchoredNotePinParams {
  std::vector<ResolvedNote> lineNotes;  // several notes; empty for one
  std::function<void(const ResolvedNote&)> onEditNote;
  std::function<std::optional<QString>(const ResolvedNote&)> authorLabelOf;
  ResolvedNote note;  // the single note, or the group's first
  OpenNoteNotifier* openNoteId = nullptr;
  std::function<void()> onEdit;  // only for an own single note
  std::optional<NotePinOverlayPlacement> placement;
  std::function<std::optional<QRectF>()> anchorBounds;  // global; none before a layout
  std::optional<QString> authorLabel;
  qreal fontSize = 12;
  OneShotTimers* timers = nullptr;  // the card's animation; none: the system's
};

namespace detail {
class NotePinOverlay;
}

class AnchoredNotePin final : public QWidget {
  Q_OBJECT
 public:
  enum class State { closed, openByHover, pinned, hoverSuppressed };

  explicit AnchoredNotePin(AnchoredNotePinParams params, QWidget* parent = nullptr);
  ~AnchoredNotePin() override;

  // New values for the same pin: hover, the pinned state and an open card
  // survive (the card is built again).
  void setParams(AnchoredNotePinParams params);
  const AnchoredNotePinParams& params() const { return params_; }
  const QString& noteId() const { return params_.note.note.id; }

  State state() const;
  bool pinned() const;
  bool hovering() const { return hovering_; }
  NotePinGlyph glyph() const;
  // The open card's entry in the overlay layer, or none.
  QWidget* overlay() const;
  // The content of the open card (a NoteCardBody, or the scroll area of a
  // group's NoteCardStack), or none.
  QWidget* card() const;
  // The placement the open card was built with (after the viewport).
  std::optional<NotePinOverlayPlacement> shownPlacement() const { return shownPlacement_; }

  QSize sizeHint() const override { return {static_cast<int>(kNotePinSize), static_cast<int>(kNotePinSize)}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class detail::NotePinOverlay;
  void closeForHiding();
  void listenToOpenNote();
  void setHover(bool hovering);
  void togglePinned();
  void tapOutside(bool onPin);
  void syncPortal();
  void hideIfUnwanted();
  bool wanted() const;
  void showOverlay();
  void buildOverlay();
  void placeOverlay();
  void followAncestors(bool follow);

  AnchoredNotePinParams params_;
  bool hovering_ = false;
  bool hoverSuppressed_ = false;
  bool hidePosted_ = false;
  QPointer<detail::NotePinOverlay> overlay_;
  std::optional<NotePinOverlayPlacement> shownPlacement_;
  // The visible area of a card below or above its pin (global).
  struct Limits {
    qreal top = 0;
    qreal bottom = 0;
  };
  std::optional<Limits> limits_;
  qreal anchorOffset_ = 0;  // the anchor line's top minus the pin's
  std::vector<QPointer<QWidget>> followed_;
};

}  // namespace qv
