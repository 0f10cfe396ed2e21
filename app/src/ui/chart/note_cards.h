#pragma once

// The cards of chart notes: NoteCardBody, one note's card with an optional
// pointing tail, and NoteCardStack, the cards of one line's notes in a
// column. Their heights are exactly what the estimates of note_geometry.h
// count: 6 + 6 of padding, a band note's header and the 2 below it, the body
// up to its cap, and 4 between cards. Bodies and author labels are plain
// text, painted, never rich text.
//
// Thread: the UI thread. A card reads the theme and the text scale above
// it when it is built or re-parameterised.

#include "keyboard/one_shot_timers.h"
#include "ui/chart/note_geometry.h"
#include "ui/chart/resolved_note.h"

#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

inline constexpr qreal kNoteCardRadius = 6;
inline constexpr qreal kNoteTailDepth = 6;  // the band a tail takes outside the card
inline constexpr qreal kNoteTailBase = 10;
inline constexpr qreal kNoteTailSideTop = 8;  // a side tail's distance from the card top
inline constexpr qreal kNoteFadeHeight = 10;
inline constexpr qreal kNoteScrollbarWidth = 3;
inline constexpr qreal kNoteHeaderIconGap = 3;
inline constexpr std::chrono::milliseconds kNoteShapeDuration{200};
inline constexpr std::chrono::milliseconds kNoteShapeFrame{16};

// The note text styles of a chart at note size `fontSize`: the theme's
// medium body text with line height 1.25, and the same at the header label
// size in weight 600.
TextStyle noteBodyStyle(QWidget* view, qreal fontSize);
TextStyle noteHeaderStyle(QWidget* view, qreal fontSize);

// Draws the tail: a filled triangle spanning `box`, its tip at the middle of
// the `edge` side and its base along the opposite side.
void paintNoteTail(QPainter& painter, const QRectF& box, const QColor& color, NoteTailEdge edge);

struct NoteCardParams {
  QString body;
  std::function<void()> onEdit;  // none: the card is inert
  bool floating = false;         // raised by elevation 3
  bool showTail = false;
  NoteTailEdge tailEdge = NoteTailEdge::left;
  qreal tailOffset = 0;  // the pin's left minus the card's left
  bool isBandNote = false;
  std::optional<QString> authorLabel;
  qreal fontSize = 12;
  std::optional<qreal> cardMaxWidth;
  OneShotTimers* timers = nullptr;  // the shape animation's frames; none: the system's
};

// What a card's look is made of; a change of it animates.
struct NoteCardShape {
  QColor color;
  qreal radius = 0;
  qreal elevation = 0;
  bool operator==(const NoteCardShape&) const = default;
};

namespace detail {
class NoteBodyText;
class NoteBodyDecor;
}  // namespace detail

// One card. Its width is 160 … 220 within the limit (`cardMaxWidth`, at
// most 220), fitted to its text; a card with its tail on the top or bottom
// takes the whole limit so that the tail lines up with the pin. The tail
// band, when shown, lies outside the card on the tail's side.
class NoteCardBody final : public QWidget {
  Q_OBJECT
 public:
  explicit NoteCardBody(NoteCardParams params, QWidget* parent = nullptr);
  ~NoteCardBody() override;

  // Takes new values, keeping the body's scroll position; overflow is
  // measured again only when the body, style, size, scaler or width changed.
  void setParams(NoteCardParams params);
  const NoteCardParams& params() const { return params_; }

  // The card without the tail band, in widget coordinates.
  QRectF cardRect() const;
  qreal cardWidth() const { return cardWidth_; }
  // The exact height laid out, tail band included (the widget's is rounded).
  qreal layoutHeight() const { return layoutHeight_; }
  // The look painted now: it moves over 200 ms, in frames 16 ms apart, to
  // the radius 6 in the tertiary container colour and the elevation (3 when
  // floating, else 0) when one of them changed after the first build.
  const NoteCardShape& shape() const { return shown_; }
  qreal elevation() const { return shown_.elevation; }
  // The body's scroll area (touch-drag marked).
  QScrollArea* bodyArea() const { return bodyArea_; }
  bool overflows() const { return overflows_; }
  // How often overflow was measured (tests).
  int overflowMeasures() const { return overflowMeasures_; }
  // The tail's box in widget coordinates, or none.
  std::optional<QRectF> tailRect() const;

  QSize sizeHint() const override { return size(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct OverflowKey {
    QString body;
    qreal styleSize = 0;
    int styleWeight = 0;
    qreal lineHeight = 0;
    qreal fontSize = 0;
    qreal scale = 0;
    qreal width = 0;
    bool operator==(const OverflowKey&) const = default;
  };
  void relayout();
  void reshape(const NoteCardShape& target);
  void nextShapeFrame();
  void stepShape();
  QMarginsF tailMargins() const;

  NoteCardParams params_;
  QScrollArea* bodyArea_;
  detail::NoteBodyText* bodyText_;
  detail::NoteBodyDecor* decor_;
  std::optional<OverflowKey> overflowKey_;
  bool overflows_ = false;
  int overflowMeasures_ = 0;
  qreal cardWidth_ = 0;
  qreal headerHeight_ = 0;
  qreal layoutHeight_ = 0;
  QColor text_;
  qreal scaleFactor_ = 0;
  std::optional<NoteCardShape> target_;
  NoteCardShape from_;
  NoteCardShape shown_;
  std::chrono::milliseconds shapeElapsed_{0};
  std::unique_ptr<OneShotTimer> shapeFrame_;
  std::unique_ptr<OneShotTimer> spentFrame_;  // the one firing now
};

struct NoteCardStackParams {
  std::vector<ResolvedNote> lineNotes;
  std::function<void(const ResolvedNote&)> onEditNote;
  std::function<std::optional<QString>(const ResolvedNote&)> authorLabelOf;
  qreal fontSize = 12;
  std::optional<qreal> cardMaxWidth;
  bool floating = false;
  NoteTailEdge tailEdge = NoteTailEdge::left;
  qreal tailOffset = 0;
  bool gapAfterLast = false;
  OneShotTimers* timers = nullptr;
};

// The card params a stack gives its note: editable only when own (and
// `onEditNote` is given), the author label only for other members' notes.
NoteCardParams noteCardParamsFor(const ResolvedNote& note, const std::function<void(const ResolvedNote&)>& onEditNote,
                                 const std::function<std::optional<QString>(const ResolvedNote&)>& authorLabelOf,
                                 qreal fontSize);

// The cards of one line in a column as narrow as its widest card, 4 apart
// (and 4 after the last with `gapAfterLast`); only the card next to the pin
// (the first, or the last for a tail at the bottom) shows the tail. Cards
// are kept by note id across new params.
class NoteCardStack final : public QWidget {
  Q_OBJECT
 public:
  explicit NoteCardStack(NoteCardStackParams params, QWidget* parent = nullptr);
  ~NoteCardStack() override;
  void setParams(NoteCardStackParams params);
  const NoteCardStackParams& params() const { return params_; }
  const std::vector<NoteCardBody*>& cards() const { return cards_; }
  // The exact height laid out (the widget's is rounded).
  qreal layoutHeight() const { return layoutHeight_; }
  QSize sizeHint() const override { return size(); }

 protected:
  bool event(QEvent* event) override;

 private:
  void rebuildCards();
  NoteCardStackParams params_;
  std::vector<NoteCardBody*> cards_;
  qreal layoutHeight_ = 0;
};

}  // namespace qv
