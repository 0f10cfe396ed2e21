/*
 * Builds the buttons of a dialog's action row from plain specs. Every button comes from
 * makeButton, which sets its theme properties and runs the callback guarded; the confirm, cancel
 * and secondary builders then add content and a shortcut tooltip. dialogActions assembles them in
 * the order cancel, trailing, confirm, and when a leading action exists packs those into one
 * right-aligned bar beside it.
 */
#include "ui/keyboard/dialog_actions.h"

#include "keyboard/action.h"
#include "keyboard/key_texts.h"
#include "keyboard/keyboard_hints.h"
#include "keyboard/shortcut_tooltip_spec.h"

#include <QHBoxLayout>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

constexpr int kIconSize = 18;

// The theme paints buttons by their "buttonKind" property.
enum class ButtonKind { filled, text };

// A push button whose layout holds a view in place of its label (the confirm
// child) takes that view's size: a plain push button measures its text only.
class ViewSizedButton final : public QPushButton {
 public:
  using QPushButton::QPushButton;

  QSize sizeHint() const override {
    const QSize own = QPushButton::sizeHint();
    // Takes the larger of each dimension: an own hint of 80x24 and a layout hint of 60x40 give
    // 80x40.
    return layout() ? own.expandedTo(layout()->sizeHint()) : own;
  }
  QSize minimumSizeHint() const override {
    const QSize own = QPushButton::minimumSizeHint();
    return layout() ? own.expandedTo(layout()->minimumSize()) : own;
  }
};

QPushButton* makeButton(QWidget* parent, ButtonKind kind, const std::function<void()>& onPressed, const QString& what) {
  auto* button = new ViewSizedButton(parent);
  button->setProperty("buttonKind", kind == ButtonKind::filled ? u"filled"_s : u"text"_s);
  button->setFlat(kind == ButtonKind::text);
  // Dialogs are overlays: no button takes Enter as a default button.
  button->setAutoDefault(false);
  // An empty callback gives a disabled button, and nothing is connected.
  button->setEnabled(static_cast<bool>(onPressed));
  if (onPressed)
    QObject::connect(button, &QPushButton::clicked, button, [onPressed, what] { runGuarded(what, onPressed); });
  return button;
}

QString orLabel(const QString& tooltip, const QString& label) { return tooltip.isEmpty() ? label : tooltip; }

QPushButton* secondaryAction(const DialogSecondaryAction& action, bool forceDestructive, QWidget* parent) {
  auto* button = makeButton(parent, ButtonKind::text, action.onPressed, u"button "_s + action.label);
  button->setText(action.label);
  button->setIcon(action.icon);
  button->setIconSize(QSize(kIconSize, kIconSize));
  const bool destructive = forceDestructive || action.destructive;
  button->setProperty("destructive", destructive);
  setShortcutTooltip(button, {orLabel(action.tooltip, action.label), action.shortcutLabel, true});
  return button;
}

}  // namespace

QPushButton* dialogConfirmAction(const DialogConfirmSpec& spec, QWidget* parent) {
  auto* button = makeButton(parent, ButtonKind::filled, spec.onConfirm, u"button "_s + spec.label);
  // Runs before the content is set, so an icon or text the style sets can be replaced below.
  if (spec.style) spec.style(*button);
  // A child replaces icon, label and key hint; the label still serves as the tooltip fallback and
  // in the name given to runGuarded.
  if (spec.child) {
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(spec.child);
  } else {
    if (!spec.icon.isNull()) {
      button->setIcon(spec.icon);
      button->setIconSize(QSize(kIconSize, kIconSize));
    }
    if (spec.showKeyHint) {
      const QString keys = label(spec.key);
      // The text is set only from this callback, which holds copies of label and keys because
      // `spec` need not outlive the call.
      new KeyboardHintsBuilder(button,
                               [button, text = spec.label, keys](bool) { button->setText(withKeyHint(text, keys)); });
    } else {
      button->setText(spec.label);
    }
  }
  setShortcutTooltip(button, {orLabel(spec.tooltip, spec.label), label(spec.key), true});
  return button;
}

QPushButton* dialogCancelAction(const DialogCancelSpec& spec, QWidget* parent) {
  auto* button = makeButton(parent, ButtonKind::text, spec.onCancel, u"button "_s + spec.label);
  button->setText(spec.label);
  setShortcutTooltip(button, {orLabel(spec.tooltip, spec.label), spec.keyLabel, true});
  return button;
}

QPushButton* dialogSecondaryAction(const DialogSecondaryAction& action, QWidget* parent) {
  return secondaryAction(action, false, parent);
}

std::vector<QWidget*> dialogActions(const DialogActionsSpec& spec, QWidget* parent) {
  // With a leading action the other buttons are created as children of the bar, otherwise directly
  // of `parent`.
  QWidget* bar = spec.leading ? new QWidget(parent) : nullptr;
  QWidget* owner = bar ? bar : parent;
  std::vector<QWidget*> list;
  if (spec.showCancel) list.push_back(dialogCancelAction(spec.cancel, owner));
  if (spec.trailing) list.push_back(secondaryAction(*spec.trailing, false, owner));
  list.push_back(dialogConfirmAction(spec.confirm, owner));
  if (!bar) return list;

  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  for (QWidget* w : list) layout->addWidget(w);
  // The leading button is forced destructive whatever its own flag says. The result then has two
  // entries however many buttons the bar holds: with cancel, trailing and confirm shown, the list
  // of three becomes leading and bar.
  return {secondaryAction(*spec.leading, true, parent), bar};
}

}  // namespace qv
