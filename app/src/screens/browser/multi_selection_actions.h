#pragma once

// The selection bar's actions: delete, tag, select all and clear, as many
// as the header fits, each a 44-px icon button with its keys.
//
// Thread: the UI thread.

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace qv {

class IconButton;

// The count-only and full widths of a selection label, raised to whole
// pixels.
struct SelectionReserves {
  qreal countOnly = 0;
  qreal full = 0;
};

struct MultiSelectionActionsInputs {
  int count = 0;
  bool readOnly = false;
  std::function<void()> onSelectAll{};
  // The tag button exists only with it.
  std::function<void()> onTag{};
  // Builds the delete icon: the delete-outline icon when empty.
  std::function<QWidget*()> deleteIcon{};
  QString deleteTooltip = QStringLiteral("Delete selected");
  std::function<void()> onDelete{};
  std::function<void()> onClear{};
  // Slots that fit, 1 to 4.
  int shown = 4;
};

class MultiSelectionActions : public QWidget {
  Q_OBJECT
 public:
  explicit MultiSelectionActions(MultiSelectionActionsInputs inputs, QWidget* parent = nullptr);

  // Size 15, weight 600 over `context`'s font and text scale.
  static SelectionReserves reservesFor(QWidget* context, int count, std::optional<QString> text = std::nullopt);
  static int shownFor(int maximum, SelectionReserves reserves, qreal width, qreal floor = 0);
  static QString labelFor(int count, SelectionReserves reserves, qreal width);

  // Takes new inputs in place (the buttons are made again).
  void setInputs(MultiSelectionActionsInputs inputs);
  const MultiSelectionActionsInputs& inputs() const { return inputs_; }
  // A copy of the inputs with only the shown count changed.
  MultiSelectionActionsInputs withShown(int shown) const;
  QSize sizeHint() const override;

 private:
  void rebuild();
  IconButton* addButton(const QString& key, int iconIndex, const QString& tooltip, const QString& keys,
                        std::function<void()> action);

  MultiSelectionActionsInputs inputs_;
};

// The label before the actions: `text`, else labelFor, in size 15 weight
// 600 on one line, scaled down to fit `width`.
QWidget* multiSelectionLabel(int count, SelectionReserves reserves, qreal width,
                             std::optional<QString> text = std::nullopt, QWidget* parent = nullptr);

}  // namespace qv
