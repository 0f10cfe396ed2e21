#pragma once

// The frame every row of a keyboard-navigable library list wraps itself
// in: a 2-px primary border while the row is highlighted and its list has
// the focus (a list without a focus node counts as focused), fading over
// 120 ms; the ink, primary at 12 % while highlighted or checked, changing
// over 200 ms; the card's surface with 5-px corners; and, in a list with
// multi-selection, the select check over the content.
//
// Thread: the UI thread.

#include <QColor>
#include <QWidget>
#include <chrono>
#include <optional>

class QVariantAnimation;

namespace qv {

inline constexpr std::chrono::milliseconds kLibraryRowFrameDuration{120};
inline constexpr std::chrono::milliseconds kLibraryRowInkDuration{200};
inline constexpr qreal kLibraryRowCardRadius = 5;

// A background of its own (the label rows): a fill and a top line, or,
// with `fromTheme`, the surface-container-high fill and the outline-variant
// line of the theme the row stands under, read when it paints.
struct LibraryRowDecoration {
  QColor color{};
  QColor topBorder{};
  bool fromTheme = false;
};

struct LibraryRowHighlightOptions {
  bool hasLeadingStrip = false;
  bool centerCheck = false;
  std::optional<qreal> checkRight{};
  std::optional<LibraryRowDecoration> decoration{};
  bool card = false;
};

class LibraryRowHighlight : public QWidget {
  Q_OBJECT
 public:
  // Takes `child`.
  LibraryRowHighlight(bool highlighted, QWidget* child, QWidget* parent = nullptr);
  LibraryRowHighlight(bool highlighted, QWidget* child, LibraryRowHighlightOptions options, QWidget* parent = nullptr);

  void setHighlighted(bool highlighted);
  bool isHighlighted() const { return highlighted_; }
  // None outside a list with multi-selection.
  std::optional<bool> checked() const { return checked_; }
  bool listFocused() const { return listFocused_; }
  QWidget* child() const { return child_; }
  const LibraryRowHighlightOptions& options() const { return options_; }

  // The colours the frame and ink are heading for, and those drawn now.
  QColor targetBorderColor() const;
  QColor targetInkColor() const;
  QColor borderColor() const { return border_; }
  QColor inkColor() const { return ink_; }

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ensureLayers();
  void follow(bool animate);
  // Moves `value` to `target`, over `duration` when animating, redrawing
  // `layer` at each step.
  void animateTo(QVariantAnimation*& animation, std::chrono::milliseconds duration, QColor& value,
                 QWidget* LibraryRowHighlight::*layer, const QColor& target, bool animate);
  void setChecked(std::optional<bool> checked);

  bool highlighted_;
  bool listFocused_ = true;
  std::optional<bool> checked_;
  LibraryRowHighlightOptions options_;
  QWidget* child_;
  QWidget* overlay_ = nullptr;
  QWidget* surface_ = nullptr;
  QWidget* inkLayer_ = nullptr;
  QWidget* frame_ = nullptr;
  QColor border_;
  QColor ink_;
  QVariantAnimation* borderAnimation_ = nullptr;
  QVariantAnimation* inkAnimation_ = nullptr;
};

}  // namespace qv
