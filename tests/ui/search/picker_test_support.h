#pragma once

// The owner's side of a picker over named items: rows that draw their name
// (the highlighted one filled), a list builder over the real navigator, and
// a substring filter.

#include "support/test_image.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/search/search_list_picker_dialog.h"

#include <QLabel>
#include <QList>
#include <QPainter>
#include <QString>

namespace qv::test {

class PickerRow final : public QLabel {
 public:
  PickerRow() {
    setFont(testFont(14));
    setMargin(8);
  }
  void show(const QString& name, bool highlighted) {
    setText(name);
    highlighted_ = highlighted;
    update();
  }
  bool highlighted() const { return highlighted_; }

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (highlighted_) QPainter(this).fillRect(rect(), QColor(0x3d, 0x5a, 0xfe, 110));
    QLabel::paintEvent(event);
  }

 private:
  bool highlighted_ = false;
};

inline QList<QString> namedItems(int count) {
  QList<QString> items;
  items.reserve(count);
  for (int i = 0; i < count; ++i) items << QStringLiteral("Song %1").arg(i);
  return items;
}

// The visible items: those whose lower-cased name holds the query.
inline QList<QString> substringFilter(const QList<QString>& all, const QString& query) {
  QList<QString> visible;
  for (const QString& item : all) {
    if (item.contains(query, Qt::CaseInsensitive)) visible << item;
  }
  return visible;
}

// A list of PickerRows 36 high over the visible items, its navigator
// "picker-list" attached to the picker's key; `onOpen` gets the item.
inline auto pickerListBuilder(std::function<void(const QString&)> onOpen = {}) {
  return [onOpen](QWidget* existing, QWidget*, const SearchListPickerList<QString>& list) -> QWidget* {
    auto* state = existing ? static_cast<KeyboardListNavigatorState*>(existing) : new KeyboardListNavigatorState;
    state->setObjectName(QStringLiteral("picker-list"));
    KeyboardListNavigator params;
    params.itemCount = static_cast<int>(list.visibleItems.size());
    params.itemExtent = 36;
    params.focusNode = list.listFocusNode;
    params.itemBuilder = [items = list.visibleItems](QWidget* row, int index, bool highlighted) -> QWidget* {
      auto* label = row ? static_cast<PickerRow*>(row) : new PickerRow;
      label->show(items.value(index), highlighted);
      return label;
    };
    if (onOpen) params.onOpen = [onOpen, items = list.visibleItems](int index) { onOpen(items.value(index)); };
    state->setNavigator(std::move(params));
    list.listKey.attach(state);
    return state;
  };
}

}  // namespace qv::test
