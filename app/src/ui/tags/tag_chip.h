#pragma once

// The parts of the tags dialog: a tag's chip with its colour dot, the dot
// button itself, and the wrapping flow the chips stand in.
//
// Thread: the UI thread.

#include "ui/tags/tags_dialog.h"

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace qv {

namespace tags_dialog_detail {

// A round colour dot that opens the palette; it never takes the focus.
// Outlined, it is the empty field's plain circle and does nothing.
class TagColorDotButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit TagColorDotButton(QWidget* parent = nullptr);

  void setColor(int index);
  void setOutlined(bool outlined);
  bool isOutlined() const { return outlined_; }
  int color() const { return color_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int color_ = 0;
  bool outlined_ = false;
};

// One tag: the dot, its name on one line (size 13, at most 220, cut with
// an ellipsis) and a 14 px slot with a check (on), a bar (mixed) or
// nothing; 28 high, on the secondary container while on, ringed in the
// primary colour while focused. A click or Enter or Space activates it.
class TagChip : public QWidget {
  Q_OBJECT
 public:
  TagChip(QString key, std::function<void()> activate, std::function<void()> openPalette, QWidget* parent = nullptr);

  const QString& key() const { return key_; }
  TagColorDotButton* dot() const { return dot_; }
  TagState state() const { return state_; }
  const QString& name() const { return name_; }
  // The name as drawn.
  QString shownName() const;
  // Nothing when all three are as shown.
  void setTag(const QString& name, TagState state, int color);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QFont nameFont() const;
  qreal nameWidth() const;
  void place();

  QString key_;
  QString name_;
  // Measured once per name, text scale and font: the flow asks for every
  // chip's size at each layout pass.
  mutable std::optional<qreal> nameWidth_;
  TagState state_ = TagState::off;
  std::function<void()> activate_;
  TagColorDotButton* dot_;
};

// Its chips left to right, wrapping, 6 apart both ways.
class TagChipFlow : public QWidget {
  Q_OBJECT
 public:
  explicit TagChipFlow(QWidget* parent = nullptr);

  // The chips shown, in order (children of the flow); others are hidden.
  void setShown(QList<QWidget*> chips);
  const QList<QWidget*>& shown() const { return shown_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int place(int width, bool apply) const;

  QList<QWidget*> shown_;
};

}  // namespace tags_dialog_detail
}  // namespace qv
