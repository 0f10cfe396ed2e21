#pragma once

#include <QWidget>

class QVBoxLayout;

namespace qv {

inline constexpr int kStartupCardMaxWidth = 560;
inline constexpr int kStartupCardMargin = 16;
inline constexpr int kStartupCardPadding = 14;

// The card of the start-up screens: a plain page with the children in a
// column of natural height, aligned to the start, padded 14 inside a card
// with a margin of 16, at most 560 wide and centred in the window.
class StartupCard : public QWidget {
  Q_OBJECT
 public:
  explicit StartupCard(QWidget* parent = nullptr);

  // Where the children go, top to bottom.
  QVBoxLayout* column() const { return column_; }
  QWidget* card() const { return card_; }

 private:
  QWidget* card_;
  QVBoxLayout* column_;
};

}  // namespace qv
