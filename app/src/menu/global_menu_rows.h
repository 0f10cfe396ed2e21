#pragma once

// The views the global menu panel is made of: the row of an item (ordinary,
// choice list or stepper), the tile of a footer item or of a run of compact
// items, the one-line label and the section divider. They hold no state of
// the menu: the panel tells each whether it is highlighted and what hover
// and tap do, and asks rows to refresh after a revision bump.
//
// Thread: the UI thread. Every text is shown as plain text.

#include "menu/global_menu_controller.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;

namespace qv {
class StepperControl;
}

namespace qv::global_menu_detail {

// Every icon and drawn glyph of rows and tiles.
inline constexpr qreal kMenuGlyphSize = 26;
inline constexpr int kMenuRowHeight = 38;
inline constexpr int kMenuRowPadding = 16;
inline constexpr int kMenuRowGlyphGap = 12;
inline constexpr qreal kMenuRowLabelSize = 13.5;
inline constexpr qreal kMenuRowValueSize = 13;
inline constexpr int kMenuRowValueGap = 8;
inline constexpr int kMenuTileMinHeight = 48;
inline constexpr qreal kMenuTileCaptionSize = 10.5;
inline constexpr int kMenuDividerHeight = 13;
inline constexpr int kMenuDividerIndent = 12;
// The highlight of rows and tiles: primary at this alpha.
inline constexpr qreal kMenuHighlightAlpha = 0.14;
// The outlined copy glyph is drawn at this scale in tiles.
inline constexpr qreal kMenuCopyGlyphScale = 5.0 / 6.0;

// One line of text, cut with an ellipsis when it does not fit, at `fontSize`
// in `color` (on-surface when none). Its size hint is the whole text; it
// may shrink to nothing.
class MenuLabel : public QWidget {
  Q_OBJECT
 public:
  MenuLabel(QString text, qreal fontSize, std::optional<QColor> color = std::nullopt,
            std::optional<Qt::Alignment> textAlign = std::nullopt, QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  void setText(QString text);
  void setColor(std::optional<QColor> color);
  // The header's title is semi-bold and spaced.
  void setWeight(int weight);
  void setLetterSpacing(qreal spacing);
  // The text as drawn at the current width (elided).
  QString shownText() const;
  QColor resolvedColor() const;
  qreal fontSize() const { return fontSize_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont labelFont() const;

  QString text_;
  qreal fontSize_;
  std::optional<QColor> color_;
  Qt::Alignment align_;
  int weight_ = QFont::Normal;
  qreal letterSpacing_ = 0;
};

// The 13-high section divider: 1 thick, indented 12 from both sides, in
// outline-variant.
class MenuSectionDivider : public QWidget {
  Q_OBJECT
 public:
  explicit MenuSectionDivider(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The glyph box of a row or tile (26 x 26): the item's glyph view, its
// count badge from 1 up. Rebuilt by `setGlyph`.
class MenuGlyph : public QWidget {
  Q_OBJECT
 public:
  explicit MenuGlyph(QWidget* parent = nullptr);

  // Shows `glyph` (taken; a right chevron in `color` when null), scaled by
  // `scale` about the centre, with `badgeCount` as a badge from 1 up.
  void setGlyph(QWidget* glyph, const QColor& color, qreal scale, std::optional<int> badgeCount);
  QWidget* glyph() const { return glyph_; }
  // Whether the fallback chevron shows.
  bool showsChevron() const { return !glyph_; }
  QColor color() const { return color_; }
  // The badge text: the count from 1 up, else empty.
  QString badgeText() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<QWidget> glyph_;
  QColor color_;
  std::optional<int> badgeCount_;
};

// What rows and tiles share: the item, the highlight fill (primary at
// kMenuHighlightAlpha), `onHover` when the pointer enters and `onTap` on a
// left click released inside, and new colours once the theme reaches them.
class MenuEntryWidget : public QWidget {
  Q_OBJECT
 public:
  const GlobalMenuItem& item() const { return item_; }
  bool highlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted);

 protected:
  MenuEntryWidget(GlobalMenuItem item, std::function<void()> onHover, std::function<void()> onTap, QWidget* parent);

  // Whether a click runs `onTap`.
  virtual bool tapEnabled() const { return true; }
  // Takes the colours of the theme it is under.
  virtual void recolor() = 0;
  // Shows the new highlight; by default recolours.
  virtual void highlightChanged() { recolor(); }

  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

  GlobalMenuItem item_;

 private:
  std::function<void()> onHover_;
  std::function<void()> onTap_;
  bool highlighted_ = false;
};

// The row of an item: glyph, label and either the value text and key caps
// or the stepper. 38 high with 16 of horizontal padding; its object name is
// the item's key. Hover calls `onHover`; a click calls `onTap` (stepper rows
// have no tap). Destructive rows keep the error colour when highlighted.
class MenuRow : public MenuEntryWidget {
  Q_OBJECT
 public:
  MenuRow(GlobalMenuItem item, GlobalMenuController& controller, std::function<void()> onHover,
          std::function<void()> onTap, QWidget* parent = nullptr);

  // Reads the values that follow the revision again: the choice's glyph and
  // value, the stepper's value and buttons.
  void refresh();

  QColor glyphColor() const;
  MenuGlyph* glyphBox() const { return glyph_; }
  MenuLabel* label() const { return label_; }
  // The value text, or null when the row shows none.
  MenuLabel* valueLabel() const { return value_; }
  // The key caps, or null.
  QWidget* keyCaps() const { return keyCaps_; }
  // The stepper, or null.
  StepperControl* stepper() const { return stepper_; }

  QSize sizeHint() const override;

 protected:
  // Stepper rows have no tap: only their buttons react.
  bool tapEnabled() const override { return !item_.stepper; }
  void recolor() override { refresh(); }
  void highlightChanged() override { rebuildGlyph(); }

 private:
  void rebuildGlyph();
  void rebuildStepper();

  GlobalMenuController& controller_;
  QHBoxLayout* layout_;
  MenuGlyph* glyph_;
  MenuLabel* label_;
  MenuLabel* value_ = nullptr;
  QWidget* keyCaps_ = nullptr;
  QWidget* leading_ = nullptr;
  StepperControl* stepper_ = nullptr;
};

// A tile: the glyph over its caption (`shortLabel`, else `label`), in a box
// at least 48 high. It is on while `isOn` is true, or, when `isOn` is none,
// while highlighted; on, it takes the accent. Its tooltip is the label with
// the keys (a shortcut tooltip). `destructive` changes nothing.
class MenuFooterItem : public MenuEntryWidget {
  Q_OBJECT
 public:
  MenuFooterItem(GlobalMenuItem item, std::function<void()> onHover, std::function<void()> onTap,
                 QWidget* parent = nullptr);

  bool isOn() const;
  QColor contentColor() const;
  MenuGlyph* glyphBox() const { return glyph_; }
  MenuLabel* caption() const { return caption_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void recolor() override;

 private:
  MenuGlyph* glyph_;
  MenuLabel* caption_;
};

}  // namespace qv::global_menu_detail
