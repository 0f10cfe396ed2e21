#pragma once

// The buttons a library tile or row carries: the tile's menu button over
// the artwork (more-vertical on a dark circle), the small icon button of
// the trash rows, the overflow menu button at the end of a row, and the
// opening of an item's action menu at a point.
//
// Thread: the UI thread.

#include "ui/library/library_popup_menu.h"
#include "ui/widgets/view_assets.h"

#include <QAbstractButton>
#include <QPoint>
#include <QString>
#include <functional>
#include <vector>

namespace qv {

class IconButton;

// Opens the action menu of `entries` at `global` (a zero-size anchor);
// `onClosed` runs when it closes.
void showLibraryTileActionMenu(QWidget* context, QPoint global, std::vector<LibraryMenuEntry> entries,
                               std::function<void()> onClosed = {});

struct LibraryTileMenuButtonInputs {
  QString label;
  QString keysLabel{};
  std::function<std::vector<LibraryMenuEntry>()> itemBuilder;
  // The object name a keyboard shortcut finds the button by.
  QString key{};
};

// 44 x 44; a click opens the item builder's menu below the button.
class LibraryTileMenuButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit LibraryTileMenuButton(LibraryTileMenuButtonInputs inputs, QWidget* parent = nullptr);

  // Opens the menu, as a click does; the surface, or null without entries.
  QWidget* openMenu();
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  LibraryTileMenuButtonInputs inputs_;
};

// An icon of 15 in a compact button at least 24 x 22, with a shortcut
// tooltip; a click runs `action`.
IconButton* libraryTileIconButton(ViewIcon icon, const QString& tooltip, const QString& keysLabel,
                                  std::function<void()> action, QWidget* parent = nullptr);

// The overflow button at the end of a row: more-vertical at 20 in a 44 x
// 44 button; a click opens the entries of `itemBuilder` below it and hands
// the chosen value to `onSelected`.
template <class T>
struct RowOverflowMenuItem {
  T value;
  QString label;
  bool enabled = true;
};

class RowOverflowMenuButtonBase : public QAbstractButton {
  Q_OBJECT
 public:
  QSize sizeHint() const override;
  // Opens the menu, as a click does; the surface, or null without entries.
  QWidget* openMenu();

 protected:
  RowOverflowMenuButtonBase(const QString& tooltip, QWidget* parent);
  virtual std::vector<LibraryMenuEntry> entries() = 0;
  void paintEvent(QPaintEvent* event) override;
};

template <class T>
class RowOverflowMenuButton final : public RowOverflowMenuButtonBase {
 public:
  RowOverflowMenuButton(const QString& tooltip, std::function<std::vector<RowOverflowMenuItem<T>>()> itemBuilder,
                        std::function<void(const T&)> onSelected, QWidget* parent = nullptr)
      : RowOverflowMenuButtonBase(tooltip, parent),
        itemBuilder_(std::move(itemBuilder)),
        onSelected_(std::move(onSelected)) {}

 protected:
  std::vector<LibraryMenuEntry> entries() override {
    std::vector<LibraryMenuEntry> built;
    if (!itemBuilder_) return built;
    for (RowOverflowMenuItem<T>& item : itemBuilder_()) {
      auto chosen = [select = onSelected_, value = std::move(item.value)] {
        if (select) select(value);
      };
      built.push_back({.label = item.label, .onChosen = std::move(chosen), .enabled = item.enabled});
    }
    return built;
  }

 private:
  std::function<std::vector<RowOverflowMenuItem<T>>()> itemBuilder_;
  std::function<void(const T&)> onSelected_;
};

}  // namespace qv
