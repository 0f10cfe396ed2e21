#pragma once

// The small form controls of dialogs and settings rows: a two-way switch
// of two labelled segments, a compact checkbox row whose whole row is the
// tap target, and a selectable choice pill, plain or with a colour swatch.
// The owner holds every value, selection and enabled flag: the controls
// report a change through their callbacks and show the new value only when
// the owner sets it. Callbacks run inside runGuarded.
//
// Thread: the UI thread.

#include "ui/control_paint.h"
#include "ui/segmented_toggle.h"

#include <QColor>
#include <QMargins>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

class QCheckBox;
class QVariantAnimation;

namespace qv {

class FocusRing;

// The wait before a choice pill's plain tooltip shows, and the fade of its
// fill.
inline constexpr std::chrono::milliseconds kChoicePillTooltipWait{600};
inline constexpr int kChoicePillFillAnimationMs = 200;

// Two segments, the off label first: the second is selected when the value
// is true; choosing segment i reports (i == 1). Space switches it; it is
// one focus stop with its tooltip and key below.
class FlatToggle : public SegmentedToggle {
  Q_OBJECT
 public:
  FlatToggle(QString offLabel, QString onLabel, bool value, std::function<void(bool)> onChanged, QString tooltipLabel,
             QString shortcut, QWidget* parent = nullptr);

  bool value() const { return selectedIndex() == 1; }
  void setValue(bool value) { setSelectedIndex(value ? 1 : 0); }
};

struct DenseCheckboxRowOptions {
  bool value = false;
  std::function<void(bool)> onChanged;
  std::optional<QString> tooltipLabel;  // no tooltip without one
  std::optional<QString> shortcut;
  QWidget* label = nullptr;  // owned by the row; takes the remaining width
  bool enabled = true;
  bool showRing = false;  // the ring shows without focus too
  QMargins ringPadding;
};

// The checkbox, 4 pixels, the label view, in a compact focus ring
// ("denseCheckboxRowRing", radius 4) shown while the checkbox has the focus
// or the show-ring flag is set. Enabled, a tap on the row reports the
// opposite value, and the checkbox's own change its new one; the checkbox
// takes the focus first. Disabled, neither reacts and the value shows
// disabled.
class DenseCheckboxRow : public QWidget {
  Q_OBJECT
 public:
  explicit DenseCheckboxRow(DenseCheckboxRowOptions options, QWidget* parent = nullptr);

  void setValue(bool value);
  void setShowRing(bool showRing);
  QCheckBox* checkBox() const { return box_; }
  FocusRing* ring() const { return ring_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void report(bool value);
  void refreshRing();

  DenseCheckboxRowOptions options_;
  QCheckBox* box_;
  FocusRing* ring_;
};

// The colours of a swatch pill.
struct ChoiceSwatch {
  QColor fill;
  QColor text;
  QColor bar;
};

struct ChoicePillOptions {
  std::optional<ChoiceSwatch> swatch;
  QString label;
  bool selected = false;
  std::function<void()> onTap;
  QString tooltipSuffix;  // appended directly to the label in the plain tooltip
  std::optional<QString> shortcut;
  TextStyleOverride labelStyle;
};

// One pill of a row of choices (radius 4). Plain: primary fill when
// selected; a border of 1.6 (on-primary when selected, else primary) while
// focused, else none when selected and 1 outline-variant otherwise; the
// label 12 at 600 or 400, padding 10/4. Swatch: the swatch's fill, a 2
// primary border when selected or focused, else 1 outline-variant; the
// label (600 or 500, one line), 2 pixels, and the 3 high bar
// "choice-swatch-bar"; padding 6/4. A tap, Enter or Space (with the focus)
// runs on-tap. With a shortcut its tooltip is the shortcut tooltip below;
// else the label and the suffix after 600 ms.
class ChoicePill : public QWidget {
  Q_OBJECT
 public:
  explicit ChoicePill(ChoicePillOptions options, QWidget* parent = nullptr);

  void setSelected(bool selected);
  bool isSelected() const { return options_.selected; }
  const ChoicePillOptions& options() const { return options_; }
  // The border drawn now: its width (0 for none) and colour.
  qreal borderWidth() const;
  QColor borderColor() const;
  QColor fillColor() const;
  QFont labelFont() const;
  QColor labelColor() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  TextStyle labelStyle() const;
  // The text box of the swatch form: the first line of the content.
  QRect labelBox() const;
  QMargins padding() const;
  void tap();

  ChoicePillOptions options_;
  QWidget* bar_ = nullptr;
  QVariantAnimation* fade_;
  QColor shownFill_;
};

}  // namespace qv
