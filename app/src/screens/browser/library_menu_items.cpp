/*
 * Builds menu entries whose current value and enabled state are callbacks, so they follow the
 * step, the list and the selection instead of a copy taken at build time. In the stepper, the
 * label and the limits read the step through one shared lambda, while stepping goes to the
 * controller. The controller and the selection are held weakly: once either is gone, stepping or
 * clearing does nothing.
 */
#include "screens/browser/library_menu_items.h"

#include "keyboard/key_texts.h"
#include "keyboard/list_multi_selection.h"
#include "ui/library/library_art_size.h"

#include <QPointer>

namespace qv {

GlobalMenuItem libraryArtSizeMenuItem(LibraryArtSizeController* controller, std::function<qreal()> width,
                                      std::optional<MenuSection> section) {
  QPointer<LibraryArtSizeController> art(controller);
  // The step depends on the width, so the width is asked again on each call; without a controller
  // the default step stands in.
  auto current = [art, width] { return art ? art->effectiveStep(width()) : kLibraryArtDefaultStep; };
  GlobalMenuItem item;
  item.label = QStringLiteral("Art size");
  item.icon = ViewIcon::zoomIn;
  item.key = QStringLiteral("library-art-size-menu-row");
  item.section = section;
  // Choosing the row itself changes nothing; the step moves through the stepper's callbacks.
  item.onSelected = [] {};
  MenuStepperConfig stepper;
  stepper.valueLabel = [current] { return libraryArtStepLabel(current()); };
  // Both ends are included, since the maximum is a step and not a count: a maximum of 3 gives four
  // samples, 0 to 3.
  for (int step = 0; step <= (controller ? controller->maximumStep() : kLibraryArtStepCount - 1); ++step)
    stepper.valueSamples << libraryArtStepLabel(step);
  stepper.onDecrement = [art, width] {
    if (art) art->stepDown(width());
  };
  stepper.onIncrement = [art, width] {
    if (art) art->stepUp(width());
  };
  stepper.canDecrementWhen = [current] { return current() > 0; };
  // The null test comes first because the maximum is read from the controller itself.
  stepper.canIncrementWhen = [art, current] { return art && current() < art->maximumStep(); };
  stepper.decrementTooltip = QStringLiteral("Smaller art");
  stepper.incrementTooltip = QStringLiteral("Bigger art");
  stepper.decrementKeysLabel = QStringLiteral("-");
  stepper.incrementKeysLabel = QStringLiteral("+");
  stepper.decrementActivators = {KeyActivator{.key = Qt::Key_Minus}, KeyActivator{.key = Qt::Key_Minus, .shift = true}};
  // Shift with "=" arrives as plus, and so does the keypad's plus.
  stepper.incrementActivators = {KeyActivator{.key = Qt::Key_Equal}, KeyActivator{.key = Qt::Key_Equal, .shift = true},
                                 KeyActivator{.key = Qt::Key_Plus, .shift = true}, KeyActivator{.key = Qt::Key_Plus}};
  item.stepper = std::move(stepper);
  return item;
}

std::vector<Command> multiSelectionCommands(std::function<int()> itemCount, std::function<void()> selectAll,
                                            MenuSection section, ListMultiSelection* selection) {
  QPointer<ListMultiSelection> selected(selection);
  Command all;
  all.id = QStringLiteral("selection.selectAll");
  all.label = QStringLiteral("Select all");
  all.icon = ViewIcon::selectAll;
  all.keysLabel = primaryCombo(QStringLiteral("A"));
  all.showInMenu = true;
  all.section = section;
  // Calling an empty `std::function` throws, so a missing counter leaves the command disabled,
  // just as an empty list does.
  all.enabledWhen = [itemCount] { return itemCount && itemCount() > 0; };
  all.action = [selectAll](QWidget*) {
    if (selectAll) selectAll();
  };
  Command clear;
  clear.id = QStringLiteral("selection.clear");
  clear.label = QStringLiteral("Clear selection");
  clear.icon = ViewIcon::deselect;
  clear.keysLabel = QStringLiteral("Esc");
  clear.showInMenu = true;
  clear.section = section;
  clear.enabledWhen = [selected] { return selected && selected->isNotEmpty(); };
  clear.action = [selected](QWidget*) {
    if (selected) selected->clear();
  };
  return {all, clear};
}

}  // namespace qv
