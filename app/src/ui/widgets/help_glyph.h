#pragma once

#include <QAbstractButton>
#include <functional>

namespace qv {

class HoverTooltip;

// The "?" beside a setting: a help-outline icon in a compact 24 x 24 button
// under a tooltip with the message that shows only when asked. Without a tap
// callback a press shows the tooltip and the glyph takes no keyboard focus;
// with one a press runs it and the glyph can be focused. The pointer
// leaving the glyph takes every open tooltip of the window away.
class HelpGlyph : public QAbstractButton {
  Q_OBJECT
 public:
  HelpGlyph(const QString& message, std::function<void()> onTap = {}, qreal iconSize = 18, QWidget* parent = nullptr);

  HoverTooltip& tooltip() const { return *tooltip_; }
  QSize sizeHint() const override { return {24, 24}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  std::function<void()> onTap_;
  qreal iconSize_;
  HoverTooltip* tooltip_;
};

}  // namespace qv
