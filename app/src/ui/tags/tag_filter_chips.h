#pragma once

// The selected tags inside the search field: chips, as many as the width
// budget holds (named ones when it holds them all named), each with a
// remove button, and a "+n" badge for the rest; and the dots on the
// collapsed field. Both follow every change of the controller. Names show
// as plain text.
//
// Thread: the UI thread.

#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace qv {

class TagFilterController;

// A chip without name: 2 before, 2, the dot (8), the remove button (20).
inline constexpr qreal kTagChipWidth = 32;

class TagFilterChips : public QWidget {
  Q_OBJECT
 public:
  TagFilterChips(TagFilterController* controller, qreal budget, QWidget* parent = nullptr);

  // "+" and `count` in the small body style at the text scale of
  // `context`, rounded up, plus 8.
  static qreal overflowWidth(QWidget* context, int count);
  // 0 for no chips; else overflowWidth of `count`, at most count × 32.
  static qreal minimumWidth(QWidget* context, int count);

  void setBudget(qreal budget);
  qreal budget() const { return budget_; }
  // What shows now.
  int chipCount() const { return chips_; }
  bool named() const { return named_; }
  const QStringList& hiddenKeys() const { return hidden_; }
  qreal rowWidth() const { return rowWidth_; }
  // The chips ("tag-chip-" + key) and the badge ("tag-chip-overflow"; null
  // when nothing is hidden).
  QWidget* badge() const { return badge_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  bool event(QEvent* event) override;

 private:
  void rebuild();

  QPointer<TagFilterController> controller_;
  qreal budget_;
  int chips_ = 0;
  bool named_ = false;
  QStringList hidden_;
  qreal rowWidth_ = 0;
  QWidget* badge_ = nullptr;
};

// The first four selected keys as dots of size 8, each 2 after the one
// before.
class TagFilterDots : public QWidget {
  Q_OBJECT
 public:
  explicit TagFilterDots(TagFilterController* controller, QWidget* parent = nullptr);

  // The keys shown, in selection order.
  const QStringList& keys() const { return keys_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void sync();

  QPointer<TagFilterController> controller_;
  QStringList keys_;
};

}  // namespace qv
