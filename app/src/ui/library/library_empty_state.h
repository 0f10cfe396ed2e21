#pragma once

// What a library list shows instead of its items: an icon, a title, an
// optional message, the keyboard hints (or a touch hint while the hints
// are off), an optional add button, and a focus target so that the
// screen's keys keep working while the list is empty.
//
// Thread: the UI thread.

#include "ui/widgets/view_assets.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace qv {

class FocusNode;

struct EmptyStateShortcut {
  QString keys;
  QString label;
};

struct LibraryEmptyStateInputs {
  ViewIcon icon = ViewIcon::libraryMusicOutlined;
  QString title;
  std::optional<QString> message{};
  std::vector<EmptyStateShortcut> shortcuts{};
  std::optional<QString> touchHint{};
  std::function<void()> onAction{};
  std::optional<QString> actionLabel{};
  std::optional<QString> actionShortcut{};
  // The caller's node; without one the view makes its own.
  FocusNode* focusNode = nullptr;
};

class LibraryEmptyState : public QWidget {
  Q_OBJECT
 public:
  explicit LibraryEmptyState(LibraryEmptyStateInputs inputs, QWidget* parent = nullptr);

  FocusNode* focusNode() const { return focusNode_; }
  // The add button, or the zero-size focus target without an action.
  QWidget* focusTarget() const { return target_; }
  // The hint area's box; null while it shows nothing.
  QWidget* hintArea() const { return hints_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildHints(bool hintsOff);
  void takeFocusWhenCurrent();

  LibraryEmptyStateInputs inputs_;
  FocusNode* focusNode_;
  QWidget* target_ = nullptr;
  QWidget* hints_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  int hintsAt_ = 0;
};

}  // namespace qv
