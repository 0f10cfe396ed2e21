#pragma once

#include "keyboard/one_shot_timers.h"
#include "ui/foundation/scope.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace qv {

// Where a vertical list stands: its scroll range (minimum and maximum
// scroll offsets), the viewport's height and the current offset, in logical
// pixels.
struct FastScrollMetrics {
  qreal minimum = 0;
  qreal maximum = 0;
  qreal viewport = 0;
  qreal pixels = 0;
};

// True when the list is long enough for the fast-scroll handle: a viewport
// of some height and a scroll range of more than twice it.
bool isFastScrollLongList(const FastScrollMetrics& metrics);

// How the items of a list or grid are laid out, for the fast-scroll area:
// `columns` items to a row, `leading` and `trailing` logical pixels before
// the first and after the last row, and rows of `rowExtent` each, or, without
// one, rows sharing the content height evenly. A list that knows each item's
// start offset (pages of differing heights) derives and replaces indexAt and
// startOffsetOf.
class FastScrollGeometry {
 public:
  FastScrollGeometry(int itemCount, int columns, qreal leading = 0, qreal trailing = 0,
                     std::optional<qreal> rowExtent = std::nullopt);
  virtual ~FastScrollGeometry() = default;

  int itemCount() const { return itemCount_; }
  int columns() const { return columns_; }
  qreal leading() const { return leading_; }
  qreal trailing() const { return trailing_; }
  std::optional<qreal> rowExtent() const { return rowExtent_; }
  int rows() const;

  // The height of one row.
  qreal strideFor(const FastScrollMetrics& metrics) const;
  // The first item of the row at `offset`; 0 for an empty list.
  virtual int indexAt(const FastScrollMetrics& metrics, qreal offset) const;
  // Where item `index` starts in the content.
  virtual qreal startOffsetOf(const FastScrollMetrics& metrics, int index) const;
  // Where `offset` lies in the scroll range, 0 … 1.
  static qreal travelFraction(const FastScrollMetrics& metrics, qreal offset);
  // The item beside the handle when the list stands at `offset`: the
  // viewport's top item at the top of the list, its bottom item at the end.
  int indexBeside(const FastScrollMetrics& metrics, qreal offset) const;

  // Equal when all five fields are.
  friend bool operator==(const FastScrollGeometry& a, const FastScrollGeometry& b);

 private:
  int itemCount_;
  int columns_;
  qreal leading_;
  qreal trailing_;
  std::optional<qreal> rowExtent_;
};
size_t qHash(const FastScrollGeometry& geometry, size_t seed = 0);

// One label chip beside the track while the handle is held.
struct FastScrollMark {
  QString label;
  qreal y;
  friend bool operator==(const FastScrollMark&, const FastScrollMark&) = default;
};

// Publishes to the rows of a fast-scroll area whether its handle is held.
class FastScrollHeldScope : public Scope {
  Q_OBJECT
 public:
  explicit FastScrollHeldScope(QWidget* host);
  bool held() const { return held_; }
  void setHeld(bool held);
  // Whether the nearest area's handle is held (false outside every area);
  // `view` is updated when that changes.
  static bool of(QWidget* view);

 Q_SIGNALS:
  void changed();

 private:
  bool held_ = false;
};

// Wraps the details at a row's right edge: invisible while the handle of the
// area around it is held, so the marks column does not cover them. The
// child keeps its place either way.
class FastScrollHideWhileHeld : public QWidget {
  Q_OBJECT
 public:
  explicit FastScrollHideWhileHeld(QWidget* child, QWidget* parent = nullptr);
  // The child's opacity: 0 while held, else 1.
  qreal childOpacity() const;

 protected:
  bool event(QEvent* event) override;

 private:
  void follow();

  QGraphicsOpacityEffect* effect_;
};

class FastScrollHandle;

// The large label beside the held handle: a one-character label at 60 px,
// a longer one at 30 px with its first space made a line break, bold in
// on-primary on primary, scaled down to fit, always plain text.
class FastScrollBubble : public QWidget {
  Q_OBJECT
 public:
  explicit FastScrollBubble(QWidget* parent);
  void setLabel(const QString& label);
  // The text as drawn, lines split at "\n", and its size before fitting.
  const QString& text() const { return text_; }
  int fontSize() const { return fontSize_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  int fontSize_ = 30;
};

// Wraps a vertically scrolling list or grid and, while the list is long,
// shows a draggable handle at its right edge that moves through the whole
// list in proportion to the drag. While the handle is held the list is
// dimmed, a column of label marks stands beside the track (one run of equal
// labels per mark, at least 24 px apart) and a bubble shows the label of the
// item beside the handle. The handle shows while the list scrolls or the
// pointer is in the rightmost 44 px, and fades 1.5 s after the last of it.
// While long, the scroll area's own vertical scroll bar is off.
//
// `scrollArea` is the scroll controller (usually `child` itself); without
// one the list is never long and a drag does nothing. The area adds no keys
// of its own. Its views are named "fast-scroll-dim", "fast-scroll-marks",
// "fast-scroll-mark-<n>", "fast-scroll-bubble" and "fast-scroll-handle".
//
// Thread: the UI thread.
class FastScrollArea : public QWidget {
  Q_OBJECT
 public:
  FastScrollArea(QWidget* child, QAbstractScrollArea* scrollArea, std::shared_ptr<const FastScrollGeometry> geometry,
                 QWidget* parent = nullptr, OneShotTimers& timers = systemTimers());
  ~FastScrollArea() override;

  QWidget* child() const { return child_; }
  void setItemGeometry(std::shared_ptr<const FastScrollGeometry> geometry);
  const FastScrollGeometry& itemGeometry() const { return *geometry_; }
  // One label per label position, or none; `labelOffset` positions come
  // before the first item (a header row that carries a label). The runs of
  // equal labels are kept while the same list (by identity) is given.
  void setLabels(std::shared_ptr<const QStringList> labels, int labelOffset = 0);

  bool isLong() const { return long_; }
  bool isHeld() const { return long_ && dragging_; }
  // Whether the handle is shown (it then takes the pointer).
  bool isHandleShown() const { return long_ && (visible_ || hovered_ || dragging_); }
  qreal handleTop() const;
  const QList<FastScrollMark>& marks() const { return marks_; }
  qreal marksWidth() const { return marksWidth_; }
  // The label of the item beside the handle, or none.
  std::optional<QString> labelBesideHandle() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class FastScrollHandle;
  struct LabelRun {
    int index;
    QString label;
  };

  std::optional<FastScrollMetrics> metrics() const;
  qreal travel() const;
  void recomputeLong();
  void onScrolled();
  void setHovered(bool hovered);
  void restartFade();
  void press();
  void dragStart(qreal globalY);
  void dragUpdate(qreal globalY);
  void dragEnd();
  void computeMarks();
  void clearMarks();
  void refresh();
  void placeOverlays();

  QWidget* child_;
  QPointer<QAbstractScrollArea> scrollArea_;
  std::shared_ptr<const FastScrollGeometry> geometry_;
  std::shared_ptr<const QStringList> labels_;
  int labelOffset_ = 0;
  OneShotTimers& timers_;
  std::optional<Qt::ScrollBarPolicy> ownPolicy_;

  bool long_ = false;
  bool visible_ = false;
  bool hovered_ = false;
  bool dragging_ = false;
  std::unique_ptr<OneShotTimer> fade_;
  qreal dragStartTop_ = 0;
  qreal dragStartY_ = 0;
  std::shared_ptr<const QStringList> runsOf_;
  QList<LabelRun> runs_;
  QList<FastScrollMark> marks_;
  qreal marksWidth_ = 0;

  FastScrollHeldScope* heldScope_;
  QWidget* dim_;
  QWidget* marksColumn_;
  FastScrollBubble* bubble_;
  FastScrollHandle* handle_;
};

}  // namespace qv
