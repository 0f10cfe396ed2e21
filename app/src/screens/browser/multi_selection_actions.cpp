/*
 * Measures and builds the selection bar: a count label and a row of icon buttons. The widths from
 * `reservesFor` feed both `shownFor`, which turns them into a number of slots, and `labelFor`,
 * which picks the long or the bare count. The slot number comes back in through the inputs as
 * `shown`, and `rebuild` chooses the buttons from it. New inputs replace the whole set of buttons.
 */
#include "screens/browser/multi_selection_actions.h"

#include "keyboard/key_texts.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "screens/browser/library_header_layout.h"
#include "ui/foundation/plain_text.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/library/retire_widget.h"
#include "ui/metrics/text_width.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/text_styles.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/text_look.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <cmath>

namespace qv {

namespace {

// `multiSelectionShownFor` also counts 44 for each slot, so the two must change together.
constexpr int kSelectionButton = 44;
constexpr qreal kSelectionIcon = 22;
constexpr qreal kSelectionLabelSize = 15;

// Bold text is asked for by the platform on some systems; Linux has no
// such setting.
bool platformAsksForBoldText() { return false; }

TextStyle selectionLabelStyle() {
  TextStyle style;
  style.size = kSelectionLabelSize;
  style.weight = platformAsksForBoldText() ? 700 : 600;
  return style;
}

}  // namespace

// Measures in the style the label is later given, so that the reserve matches what is drawn. A
// given `text` replaces both wordings, which makes the two widths equal. Rounding up keeps a text
// 61.2 wide from getting only 61.
SelectionReserves MultiSelectionActions::reservesFor(QWidget* context, int count, std::optional<QString> text) {
  const QFont font = selectionLabelStyle().font(context ? context->font() : QFont());
  const TextScaler scaler = textScaleOf(context);
  const QString bare = text.value_or(QString::number(count));
  const QString full = text.value_or(QString::number(count) + QStringLiteral(" selected"));
  return {std::ceil(measureTextWidth(bare, font, scaler)), std::ceil(measureTextWidth(full, font, scaler))};
}

int MultiSelectionActions::shownFor(int maximum, SelectionReserves reserves, qreal width, qreal floor) {
  return multiSelectionShownFor(maximum, reserves.countOnly, reserves.full, width, floor);
}

// The long form needs its whole reserve: with a full width of 90, a width of 90 gives "3 selected"
// and 89 gives "3".
QString MultiSelectionActions::labelFor(int count, SelectionReserves reserves, qreal width) {
  return width >= reserves.full ? QString::number(count) + QStringLiteral(" selected") : QString::number(count);
}

MultiSelectionActions::MultiSelectionActions(MultiSelectionActionsInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
  setObjectName(QStringLiteral("selection-actions"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  rebuild();
}

void MultiSelectionActions::setInputs(MultiSelectionActionsInputs inputs) {
  inputs_ = std::move(inputs);
  rebuild();
}

// Counts the buttons really placed, not `shown`: a read-only bar has one and asks for 44 × 44,
// four buttons ask for 176 × 44.
QSize MultiSelectionActions::sizeHint() const { return {kSelectionButton * layout()->count(), kSelectionButton}; }

MultiSelectionActionsInputs MultiSelectionActions::withShown(int shown) const {
  MultiSelectionActionsInputs copy = inputs_;
  copy.shown = shown;
  return copy;
}

// `iconIndex` must be 0 to 3, the position in the table below. The padding of (44 − 22) / 2 = 11
// centres the icon in the button.
IconButton* MultiSelectionActions::addButton(const QString& key, int iconIndex, const QString& tooltip,
                                             const QString& keys, std::function<void()> action) {
  static const ViewIcon kIcons[] = {ViewIcon::deleteOutlined, ViewIcon::sellOutlined, ViewIcon::selectAll,
                                    ViewIcon::deselect};
  auto* button = new IconButton(kIcons[iconIndex], kSelectionIcon, (kSelectionButton - kSelectionIcon) / 2, {}, this);
  button->setObjectName(key);
  button->setFixedSize(kSelectionButton, kSelectionButton);
  setShortcutTooltip(button, {.message = tooltip, .shortcut = keys});
  connect(button, &QAbstractButton::clicked, this, [action = std::move(action)] {
    if (action) action();
  });
  layout()->addWidget(button);
  button->show();
  return button;
}

// Empties the row, then fills it from the inputs. As slots run out, tag goes first, then clear,
// then select all, and delete stays: 3 slots hold delete, select all and clear, 2 hold delete and
// select all. A read-only bar holds clear alone, whatever `shown` says.
void MultiSelectionActions::rebuild() {
  // `takeAt` gives up the layout item but leaves the button a child of this widget, so each is
  // disposed of separately.
  while (QLayoutItem* item = layout()->takeAt(0)) {
    retireWidget(item->widget());
    delete item;
  }
  const int shown = inputs_.shown;
  if (!inputs_.readOnly) {
    IconButton* remove = addButton(QStringLiteral("selection-delete"), 0, inputs_.deleteTooltip,
                                   QStringLiteral("Delete"), inputs_.onDelete);
    if (inputs_.deleteIcon) {
      if (QWidget* icon = inputs_.deleteIcon()) {
        // The custom icon lies over the button in place of the button's own; mouse events pass
        // through it, so the button still gets the click.
        remove->iconView()->hide();
        icon->setParent(remove);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        icon->move((kSelectionButton - icon->sizeHint().width()) / 2,
                   (kSelectionButton - icon->sizeHint().height()) / 2);
        icon->show();
      }
    }
    if (inputs_.onTag && shown > 3)
      addButton(QStringLiteral("selection-tag"), 1, QStringLiteral("Tag selected"), primaryCombo(QStringLiteral("G")),
                inputs_.onTag);
    if (shown > 1)
      addButton(QStringLiteral("selection-all"), 2, QStringLiteral("Select all"), primaryCombo(QStringLiteral("A")),
                inputs_.onSelectAll);
  }
  if (inputs_.readOnly || shown > 2)
    addButton(QStringLiteral("selection-clear"), 3, QStringLiteral("Clear selection"), QStringLiteral("Esc"),
              inputs_.onClear);
}

QWidget* multiSelectionLabel(int count, SelectionReserves reserves, qreal width, std::optional<QString> text,
                             QWidget* parent) {
  QLabel* label = plainLabel(text.value_or(MultiSelectionActions::labelFor(count, reserves, width)), parent);
  label->setObjectName(QStringLiteral("selection-count"));
  TextStyle style = selectionLabelStyle();
  style.color = themeForPainting(parent).scheme.onSurface;
  applyTextStyle(label, style);
  // Scaled down to fit: a smaller font when the text is wider than `width`.
  const qreal natural = measureTextWidth(label->text(), label->font(), textScaleOf(parent));
  // The pixel size shrinks by the ratio of the widths, rounded down: 15 px for a text 100 wide in
  // a width of 80 gives 12. It stops at 1, since a font's pixel size must be positive, and a width
  // of 0 skips the scaling.
  if (natural > width && width > 0) {
    QFont smaller = label->font();
    smaller.setPixelSize(std::max(1, static_cast<int>(std::floor(smaller.pixelSize() * width / natural))));
    label->setFont(smaller);
  }
  label->setFixedWidth(static_cast<int>(std::max<qreal>(0, std::ceil(width))));
  return label;
}

}  // namespace qv
