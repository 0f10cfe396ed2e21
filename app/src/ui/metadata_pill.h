#pragma once

// The small rounded label of one fact about a song (key, tempo, capo, a
// tag, an import detail): optionally a button, with a tag dot, a warning
// mark, a remove button or the marked form of a value a setlist overrides.
// Its texts are drawn as plain text. Callbacks run inside runGuarded.
//
// Thread: the UI thread.

#include "ui/setlist_value_mark.h"
#include "ui/tag_dot.h"
#include "ui/widgets/view_assets.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;

namespace qv {

class FocusRing;
class IconView;

// A tag's TagDot of size 8 beside a text: a TagDotBaseline whose baseline is
// the scaled font size (12 without one) divided by 4, plus 4, so that set on
// the text's baseline its centre lies a quarter of the font size above it. A
// new text scale lays it out again.
class TagNameDot : public TagDotBaseline {
  Q_OBJECT
 public:
  TagNameDot(int index, std::optional<qreal> fontSize, QWidget* parent = nullptr);

  TagDot* dot() const { return static_cast<TagDot*>(child()); }
  int index() const { return dot()->index(); }
  qreal baseline() const override;
  qreal measuredBaseline() const override { return baseline(); }

 protected:
  bool event(QEvent* event) override;

 private:
  qreal fontSize_;
};

struct MetadataPillOptions {
  QString text;
  std::optional<SetlistValueMark> valueMark;  // shown instead of the text
  std::optional<ViewIcon> icon;
  std::optional<int> tagColor;
  std::function<void()> onTap;  // makes the pill a button
  std::function<void()> onRemove;
  std::optional<QString> tooltip;  // only with on tap
  std::optional<QString> tooltipShortcut;
  std::optional<QString> warning;
  bool emphasised = false;
  bool muted = false;
  qreal fontSize = 11.5;
  std::optional<qreal> maxWidth;
};

// Padding 3 above and below, 8 left (6 with an icon) and 8 right (4 with a
// remove button), radius 7; the high surface container with on-surface-
// variant, or the secondary container with on-secondary-container when
// emphasised; muted text and icons in on-surface at 0.38. With on tap it is
// one focus stop showing the focus ring (radius 8) while the keyboard has
// it, and carries its shortcut tooltip; without, it takes no focus and
// shows no tooltip. Its text is measured once and kept until its font, its
// style or its text scale changes: a row of pills is asked for its height
// at many widths while a window lays out.
class MetadataPill : public QWidget {
  Q_OBJECT
 public:
  explicit MetadataPill(MetadataPillOptions options, QWidget* parent = nullptr);

  const MetadataPillOptions& options() const { return options_; }
  QColor background() const;
  QColor foreground() const;
  // The runs of the text as drawn: the plain text, or the value mark's span.
  std::vector<StyledRun> runs() const;
  // The text as drawn after cutting to the maximum width.
  QString shownText() const;
  QMargins padding() const;
  QWidget* textView() const { return text_; }
  TagNameDot* tagDot() const { return dot_; }
  IconView* warningIcon() const { return warning_; }
  QAbstractButton* removeButton() const { return remove_; }
  FocusRing* focusRing() const { return ring_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // The text as measured; dropped when the font, the style or the scope
  // chain changes.
  struct Measure {
    int lineHeight = 0;
    qreal ascent = 0;
    int textWidth = 0;
    QString shownText;
  };
  const Measure& measure() const;
  // Places the children; returns the size the content needs.
  QSize place(bool apply) const;
  void passForeground();
  void tap();

  MetadataPillOptions options_;
  IconView* icon_ = nullptr;
  TagNameDot* dot_ = nullptr;
  QWidget* text_;
  IconView* warning_ = nullptr;
  QAbstractButton* remove_ = nullptr;
  FocusRing* ring_ = nullptr;
  bool keyboardFocus_ = false;
  mutable std::optional<Measure> measure_;
};

}  // namespace qv
