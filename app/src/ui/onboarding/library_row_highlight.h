#pragma once

// The frame that marks the keyboard-highlighted row of a library-style
// list, in its plain form: a 2-px border in the primary colour while the
// row is highlighted and its list has the focus (a list without a focus
// node counts as focused), fading over 120 ms, over an ink of the primary
// colour at 12 % while highlighted (else the surface colour), changing over
// 200 ms. The library's card and check forms join this class later.
//
// Thread: the UI thread.

#include <QColor>
#include <QWidget>
#include <chrono>

class QVariantAnimation;

namespace qv {

inline constexpr std::chrono::milliseconds kLibraryRowFrameDuration{120};
inline constexpr std::chrono::milliseconds kLibraryRowInkDuration{200};

class LibraryRowHighlight : public QWidget {
  Q_OBJECT
 public:
  // Takes `child`.
  LibraryRowHighlight(bool highlighted, QWidget* child, QWidget* parent = nullptr);

  void setHighlighted(bool highlighted);
  bool isHighlighted() const { return highlighted_; }
  QWidget* child() const { return child_; }

  // The colours the frame and ink are heading for, and those drawn now.
  QColor targetBorderColor() const;
  QColor targetInkColor() const;
  QColor borderColor() const { return border_; }
  QColor inkColor() const { return ink_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void follow(bool animate);
  void animateTo(QVariantAnimation* animation, QColor& value, const QColor& target, bool animate);

  bool highlighted_;
  bool listFocused_ = true;
  QWidget* child_;
  QWidget* frame_ = nullptr;
  QColor border_;
  QColor ink_;
  QVariantAnimation* borderAnimation_;
  QVariantAnimation* inkAnimation_;
};

}  // namespace qv
