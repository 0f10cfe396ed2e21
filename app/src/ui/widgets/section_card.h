#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QVariantAnimation;

namespace qv {

inline constexpr int kSectionCardRadius = 12;
inline constexpr int kSectionCardPadding = 16;
inline constexpr qreal kSectionCardHighlightBorder = 1.4;
inline const QString kSectionCardToggleKeys = QStringLiteral("Enter / Space");

struct SectionCardOptions {
  QString title;
  QWidget* headerView = nullptr;  // after the title; taken
  bool highlighted = false;
  std::function<void()> onTap;  // run on a tap while highlighted
  std::optional<bool> collapsed;
  std::function<void(bool collapsed)> onToggle;  // told the new collapsed value
  std::optional<QString> toggleLabel;            // the header tooltip's subject; the title without it
};

// A titled card. With both a collapsed flag and a toggle callback it is
// collapsible: its header is one focus target that calls the toggle with
// the opposite value on a tap and on Enter, Numpad Enter or Space, under the
// tooltip "Expand"/"Collapse" with the keys "Enter / Space", and shows an
// expand icon. The owner swaps the body on toggle (setCollapsed, setBody).
//
// While the header has keyboard focus a 2-pixel primary outline is drawn
// 4 beyond the header's left, top and right edges and 2 below it; it is
// painted by the card and takes no pointer events.
class SectionCard : public QWidget {
  Q_OBJECT
 public:
  SectionCard(SectionCardOptions options, QWidget* body, QWidget* parent = nullptr);

  bool isCollapsible() const { return options_.collapsed && options_.onToggle; }
  bool isCollapsed() const { return options_.collapsed.value_or(false); }
  void setCollapsed(bool collapsed);
  void setBody(QWidget* body);
  QWidget* body() const { return body_; }

  // The header row; the focus target of a collapsible card.
  QWidget* header() const { return header_; }
  // The expand icon; null when not collapsible.
  QLabel* expandIcon() const { return expandIcon_; }
  // The text the header tooltip shows; empty when not collapsible.
  QString headerTooltip() const;

  // A highlighted card has a primary border and runs its tap callback; the
  // change of colour animates over 200 ms.
  void setHighlighted(bool highlighted);
  // How far the highlight border is drawn in, 0 to 1.
  qreal highlightProgress() const { return highlightProgress_; }

  bool showsKeyboardOutline() const { return outlineShown_; }
  // Where the keyboard outline is drawn, in the card's coordinates.
  QRectF keyboardOutlineRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void toggle();
  void refreshHeader();
  void setOutlineShown(bool shown);

  SectionCardOptions options_;
  QVBoxLayout* column_;
  QWidget* header_;
  QLabel* expandIcon_ = nullptr;
  QWidget* body_;
  bool outlineShown_ = false;
  qreal outlineProgress_ = 0;
  QVariantAnimation* outlineAnimation_;
  qreal highlightProgress_;
  QVariantAnimation* highlightAnimation_;
};

}  // namespace qv
