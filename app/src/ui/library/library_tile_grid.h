#pragma once

// The library screens' grid: artwork tiles in as many columns as fit, or
// list rows or compact rows in columns of about 390 px, as the art-size
// step decides (the user's choice, else the default for the width). The
// list navigator does the keys, highlighting, selection and scrolling; the
// grid gives it the layout and wraps it in the pinch area.
//
// Thread: the UI thread.

#include "ui/library/library_grid_layout.h"
#include "ui/lists/keyboard_list_navigator.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace qv {

class FocusNode;
class LibraryArtSizeController;
class LibraryArtSizePinchArea;
class ListMultiSelection;
class ListNavigatorKey;

struct LibraryTileGridInputs {
  // The browser's: the list's navigator is attached to the key.
  ListNavigatorKey* navigatorKey = nullptr;
  FocusNode* listFocusNode = nullptr;
  ListMultiSelection* selection = nullptr;
  int itemCount = 0;
  std::function<QWidget*(QWidget* existing, int index, bool highlighted, qreal tileWidth)> tileBuilder;
  std::function<QWidget*(QWidget* existing, int index, bool highlighted)> listRowBuilder;
  std::function<QWidget*(QWidget* existing, int index, bool highlighted)> compactRowBuilder;
  std::function<void(int)> onOpen{};
  std::function<void(int)> onDelete{};
  std::function<std::optional<ListItemId>(int)> identity{};
  std::function<void(QList<ListItemId>)> onDeleteSelection{};
  bool multiSelect = false;
  std::optional<QString> footer{};
  std::shared_ptr<const QStringList> fastScrollLabels{};
};

class LibraryTileGrid : public QWidget {
  Q_OBJECT
 public:
  explicit LibraryTileGrid(LibraryTileGridInputs inputs, QWidget* parent = nullptr);

  void setInputs(LibraryTileGridInputs inputs);
  KeyboardListNavigatorState* navigator() const { return navigator_; }
  const LibraryGridLayout& layoutNow() const { return layout_; }
  LibraryArtSizePinchArea* pinchArea() const { return pinch_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void relayout();
  void followController();

  LibraryTileGridInputs inputs_;
  LibraryGridLayout layout_;
  QString form_;
  KeyboardListNavigatorState* navigator_;
  LibraryArtSizePinchArea* pinch_;
  QPointer<QLabel> footer_;
  QPointer<LibraryArtSizeController> followed_;
};

}  // namespace qv
