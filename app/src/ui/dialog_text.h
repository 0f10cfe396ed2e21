#pragma once

// The text styles of dialog bodies (pure values; any thread) and the one-line
// label of dialog titles (UI thread).

#include "ui/theme/color_scheme.h"
#include "ui/theme/text_styles.h"

#include <QLabel>
#include <QString>

namespace qv {

// 13 in on-surface-variant (on-surface when the scheme has none).
TextStyle dialogBodyStyle(const ColorScheme& scheme);
// 13 at weight 600 in on-surface.
TextStyle dialogEmphasisStyle(const ColorScheme& scheme);
// 12 in on-surface-variant (on-surface when the scheme has none).
TextStyle dialogCaptionStyle(const ColorScheme& scheme);

// A plain-text label on one line, cut with an ellipsis to the width it is
// given; it asks for the width of its whole text. Its accessible name is the
// whole text.
class DialogElidedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit DialogElidedLabel(QString text, QWidget* parent = nullptr);
  const QString& fullText() const { return full_; }
  // Replaces the whole text, cut again to the width.
  void setFullText(QString text);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  QString full_;
};

}  // namespace qv
