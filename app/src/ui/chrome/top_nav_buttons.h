#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QString>
#include <functional>
#include <optional>

namespace qv {

// The style of every 44-pixel top-bar icon button: a fixed 44 × 44 button,
// a 40-pixel icon, no padding, and a hover and press highlight of corner
// radius 6.
struct TopNavIconButtonStyle {
  int size = 44;
  int iconSize = 40;
  double highlightRadius = 6;
};
inline constexpr TopNavIconButtonStyle kTopNavIconButtonStyle{};

// A top-bar icon button in kTopNavIconButtonStyle, showing `label` and the
// key caps of `shortcut` in the shared tooltip, below it.
class TopNavIconButton : public QAbstractButton {
  Q_OBJECT
 public:
  TopNavIconButton(const QString& label, const QString& shortcut, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Draws the icon into the centred 40-pixel box.
  virtual void paintIcon(QPainter& painter, const QRectF& box) = 0;
};

// The bar's back button ("Back", Esc). Pressing runs `action`; without one
// it goes back: on a page that can be popped it removes the message shown
// at the bottom of the window, then asks the navigator to pop (the page's
// leave check may still keep it).
class TopNavBackButton final : public TopNavIconButton {
  Q_OBJECT
 public:
  explicit TopNavBackButton(std::function<void()> action = {}, const QString& label = QStringLiteral("Back"),
                            const QString& shortcut = QStringLiteral("Esc"), QWidget* parent = nullptr);

 protected:
  void paintIcon(QPainter& painter, const QRectF& box) override;

 private:
  void goBack();
};

// A top-bar button that toggles a view: its icon (or a ready-made icon
// view) in the selected colour (the theme's primary unless given) or the
// unselected one (the palette's button text unless given), with a count
// badge from 1 up.
class NavToggleButton final : public TopNavIconButton {
  Q_OBJECT
 public:
  struct Options {
    QIcon icon{};
    QWidget* iconView = nullptr;  // taken and shown instead of `icon` when given
    bool selected = false;
    QString label{};
    QString shortcut{};
    std::function<void()> action{};
    std::optional<QColor> selectedColor{};
    std::optional<QColor> unselectedColor{};
    std::optional<int> badgeCount{};
  };

  explicit NavToggleButton(Options options, QWidget* parent = nullptr);

  // The badge's text: the count from 1 up, else empty (no badge).
  QString badgeText() const;
  // The colour the icon is drawn in now.
  QColor iconColor() const;

 protected:
  void paintIcon(QPainter& painter, const QRectF& box) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  Options options_;
};

}  // namespace qv
