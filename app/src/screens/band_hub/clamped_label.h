#pragma once

// A plain-text label that wraps at word boundaries up to a number of lines
// and ends the last one with an ellipsis when the text goes on; with no
// limit it wraps like a word-wrapped label. It reports the height for its
// width, so layouts give it the lines it needs.
//
// Thread: the UI thread.

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

namespace qv {

struct TextStyle;

class ClampedLabel : public QWidget {
  Q_OBJECT
 public:
  // `maxLines` 0: no limit.
  ClampedLabel(QString text, const TextStyle& style, int maxLines, Qt::Alignment alignment = Qt::AlignLeft,
               QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  void setText(QString text);
  // The lines shown at `width`, the last one elided where the text was cut.
  QStringList linesAt(int width) const;
  QColor color() const { return color_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QColor color_;
  int maxLines_;
  Qt::Alignment alignment_;
};

}  // namespace qv
