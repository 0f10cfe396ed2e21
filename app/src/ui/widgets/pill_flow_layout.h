#pragma once

// Lays its items out in rows that wrap at the width, `spacing` between
// items and between rows, each item centred vertically in its row.
//
// Thread: the UI thread.

#include <QLayout>
#include <QList>

namespace qv {

class PillFlowLayout final : public QLayout {
 public:
  explicit PillFlowLayout(int spacing, QWidget* parent = nullptr);
  ~PillFlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  QLayoutItem* takeAt(int index) override;
  // Puts `widget` at `index` (clamped).
  void insertWidget(int index, QWidget* widget);
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  int place(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> items_;
  int gap_;
};

}  // namespace qv
