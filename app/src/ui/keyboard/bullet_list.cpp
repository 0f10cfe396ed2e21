/*
 * Stacks the given widgets in a column, each in a row of its own behind a bullet label.
 */
#include "ui/keyboard/bullet_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv {

namespace {
constexpr int kSpaceBelowItem = 6;
}

BulletList::BulletList(const std::vector<QWidget*>& items, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->setAlignment(Qt::AlignTop);
  for (QWidget* item : items) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, kSpaceBelowItem);
    row->setSpacing(0);
    auto* bullet = new QLabel(u"\u2022  "_s, this);
    bullet->setTextFormat(Qt::PlainText);
    row->addWidget(bullet, 0, Qt::AlignTop);
    row->addWidget(item, 1, Qt::AlignTop);
    // The row has no parent widget until it joins the column, so this is where the item becomes a
    // child of the list.
    column->addLayout(row);
  }
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

}  // namespace qv
