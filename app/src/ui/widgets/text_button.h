#pragma once

#include <QPushButton>

namespace qv {

inline constexpr qreal kTextButtonRestLayer = 0.08;
inline constexpr qreal kTextButtonHoverLayer = 0.16;
inline constexpr qreal kTextButtonPressedLayer = 0.20;

// A text button in the theme's text-button look (`looks.textButton`): its
// label in the large label style and the look's foreground (primary when
// the look has none), its icon, when set, before the label with a gap of 8,
// 12 on either side, at least 64 wide and 32 high (compact density), on a
// container of the look's radius filled with the foreground at 0.08, so
// that it reads as a button at rest, 0.16 under the pointer and 0.20 while
// pressed. It takes focus from the keyboard only and, when Tab brought it
// there, shows a 1.2 primary border inside its edge. Disabled: the palette's disabled button
// text and no container.
//
// Thread: the UI thread.
class TextButton : public QPushButton {
  Q_OBJECT
 public:
  explicit TextButton(const QString& text, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool focusShown_ = false;
};

}  // namespace qv
