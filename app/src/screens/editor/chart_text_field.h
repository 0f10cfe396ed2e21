#pragma once

// The chart field: plain text, every line 1.35 times its natural height.
// QPlainTextEdit's layout ignores a block's line height, so the field is a
// QTextEdit, whose document layout honours a proportional one. A new text
// and pasted text make blocks of the default format, so the blocks each
// change reaches take the height, joined to that change's undo step so
// that undo never stops at an invisible step. Pasted plain text goes in
// through the cursor, whose new lines take the height of the line they
// split: the pasted lines are then laid out once, not again for their
// height.
//
// Thread: the UI thread.

#include <QTextEdit>

namespace qv {

class ChartTextField final : public QTextEdit {
  Q_OBJECT
 public:
  // The line height, in percent of the line's natural height.
  static constexpr qreal kLineHeightPercent = 135;

  explicit ChartTextField(QWidget* parent = nullptr);

 protected:
  void insertFromMimeData(const QMimeData* source) override;

 private:
  void applyLineHeight(int from, int to);

  bool applying_ = false;
};

}  // namespace qv
