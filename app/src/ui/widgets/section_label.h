#pragma once

#include <QWidget>

namespace qv {

// A card's caption: its text upper-cased, at 12 with letter spacing 1.2, in
// on-surface-variant. Drawn as plain text.
class SectionLabel : public QWidget {
  Q_OBJECT
 public:
  explicit SectionLabel(const QString& text, QWidget* parent = nullptr);

  QString text() const { return text_; }
  QFont captionFont() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
};

}  // namespace qv
