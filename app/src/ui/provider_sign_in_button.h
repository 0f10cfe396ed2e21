#pragma once

// ProviderSignInButton: every sign-in choice of the band hub. Compact, it
// is the provider's mark alone on a 48-high outlined button (the tiles);
// labelled, a 34-high compact outlined button with the text and an optional
// leading mark ("Sign in" of the account strip). It draws its own keyboard
// focus ring: 2 pixels in the ring colour while its focus node has the
// focus and that focus came from the keyboard (focus_reason_tracker.h);
// otherwise a 1-pixel outline in the border colour, or none without one.
// Clicks, Space, Enter and numpad Enter press it, even inside a dialog that
// binds Enter. Its tooltip carries the shortcut hint as key caps, below it.
//
// Focus node: the host's node when given (bound to the button, never
// deleted by it), else one the button makes and deletes with itself.
// setFocusNode swaps: the button stops listening to the old node, unbinds
// it, deletes it when it was its own, and listens to the new one.
//
// Thread: the UI thread.

#include "ui/lists/focus_node.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

namespace qv {

class FocusReasonTracker;
class IconThemeScope;

struct ProviderButtonColors {
  QColor background;
  // The label and the mark.
  QColor foreground;
  // The 1-pixel outline while no ring shows; none: no outline.
  std::optional<QColor> border{};
  // None: the theme's primary.
  std::optional<QColor> focusRing{};
  friend bool operator==(const ProviderButtonColors&, const ProviderButtonColors&) = default;
};

struct ProviderSignInButtonOptions {
  // The debug label (object name) of the node the button makes itself.
  QString name{};
  // Takes the focus once, after its first frame.
  bool autofocus = false;
  // Used instead of an own node; not owned.
  FocusNode* focusNode = nullptr;
  QString tooltip{};
  // Key label shown as key caps in the tooltip ("G", "Shift+A").
  QString shortcutHint{};
  // The provider's mark, taken by the button; required when compact.
  QWidget* mark = nullptr;
  // The text of the labelled form; the accessible name of the compact one.
  QString label{};
  bool compact = false;
  std::function<void()> onPressed{};
  ProviderButtonColors colors{};
};

inline constexpr int kProviderCompactHeight = 48;
inline constexpr int kProviderLabelledHeight = 34;

class ProviderSignInButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ProviderSignInButton(ProviderSignInButtonOptions options, QWidget* parent = nullptr);
  ~ProviderSignInButton() override;

  // The node in use: the host's, or the own one.
  FocusNode* focusNode() const { return focusNode_; }
  // Null goes back to an own node. The same node changes nothing.
  void setFocusNode(FocusNode* node);

  const ProviderButtonColors& colors() const { return options_.colors; }
  void setColors(ProviderButtonColors colors);

  QWidget* mark() const { return mark_; }
  bool isCompact() const { return options_.compact; }

  // The focus node has the focus and it came from the keyboard.
  bool showsFocusRing() const;
  // The outline drawn now: 2 in the ring colour with the ring, else 1 in
  // the border colour; 0 (and an invalid colour) for none.
  qreal outlineWidth() const;
  QColor outlineColor() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void resolveFocusNode(FocusNode* given);
  void releaseFocusNode();
  void placeMark();

  ProviderSignInButtonOptions options_;
  QPointer<FocusNode> focusNode_;
  // Set while the node in use is the button's own.
  FocusNode* ownFocusNode_ = nullptr;
  QMetaObject::Connection focusListener_;
  FocusReasonTracker* tracker_;
  QWidget* mark_ = nullptr;
  // Hands the foreground to the mark; null without one.
  IconThemeScope* markColors_ = nullptr;
};

}  // namespace qv
