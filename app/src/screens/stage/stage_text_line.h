#pragma once

// One line of the stage's plain text in styled runs, cut with an ellipsis
// where it runs out of width; never wraps, never reads rich text.
//
// Thread: the UI thread.

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

namespace qv::detail {

struct StageTextRun {
  QString text;
  QColor color;
  int weight = 400;
  friend bool operator==(const StageTextRun&, const StageTextRun&) = default;
};

class StageTextLine final : public QWidget {
 public:
  StageTextLine(qreal size, QWidget* parent = nullptr);

  void setRuns(std::vector<StageTextRun> runs);
  const std::vector<StageTextRun>& runs() const { return runs_; }
  // The whole text, as a reader would hear it.
  QString text() const;
  void setItalic(bool italic);
  void setAlignment(Qt::Alignment alignment);
  void setShadow(std::optional<QColor> shadow);
  // The text's natural width.
  qreal naturalWidth() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The widget's font at the line's size, with the window's text scaling.
  const QFont& sizedFont() const;
  // The font of run `index`.
  const QFont& fontAt(size_t index) const;
  void runsChanged();

  qreal size_;
  bool italic_ = false;
  Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
  std::optional<QColor> shadow_;
  std::vector<StageTextRun> runs_;
  // Measured once per change of the runs or the font: layouts ask often.
  mutable std::optional<qreal> natural_;
  mutable std::optional<QFont> sized_;
  mutable std::vector<QFont> runFonts_;
};

}  // namespace qv::detail
