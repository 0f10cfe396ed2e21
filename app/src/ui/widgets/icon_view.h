#pragma once

// Icons that follow the icon convention (ui/theme/icon_theme.h): IconView
// paints one of the views' own drawings at the size and in the colour of
// the icon theme where it sits, unless told a size or colour of its own;
// IconButton passes its foreground colour to the icons inside it.
//
// Thread: the UI thread.

#include "ui/widgets/view_assets.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <optional>

namespace qv {

// Fallback size where neither the view nor any scope nor a theme gives one.
inline constexpr qreal kDefaultIconSize = 24;

class IconView : public QWidget {
  Q_OBJECT
 public:
  explicit IconView(ViewIcon icon, std::optional<qreal> size = std::nullopt, std::optional<QColor> color = std::nullopt,
                    QWidget* parent = nullptr);

  ViewIcon icon() const { return icon_; }
  void setIcon(ViewIcon icon);
  void setColor(std::optional<QColor> color);
  // The size and colour it paints with now: its own, else the icon
  // theme's, else 24 and the palette's text colour.
  qreal resolvedSize() const;
  QColor resolvedColor() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  ViewIcon icon_;
  std::optional<qreal> size_;
  std::optional<QColor> color_;
};

// A flat, round button holding one IconView. Its foreground (the icon
// colour) reaches the icon through an IconThemeScope on the button: the
// given colour, else the icon theme above it; a disabled button shows it at
// 0.38. It shows the hover layer of the foreground at 0.08 and, while the
// keyboard brought focus to it, a 1.2 primary ring. Clicks, Space and Enter
// emit clicked().
class IconButton : public QAbstractButton {
  Q_OBJECT
 public:
  // `padding` surrounds the icon on every side.
  IconButton(ViewIcon icon, qreal iconSize, qreal padding, std::optional<QColor> foreground = std::nullopt,
             QWidget* parent = nullptr);

  IconView* iconView() const { return icon_; }
  void setForeground(std::optional<QColor> foreground);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void passForeground();

  IconView* icon_;
  qreal padding_;
  std::optional<QColor> foreground_;
  bool focusShown_ = false;
};

}  // namespace qv
