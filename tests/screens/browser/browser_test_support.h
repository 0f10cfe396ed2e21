#pragma once

// What the browser tests share: the menu tests' root as a member, and the
// open confirmation's texts and buttons.

#include "menu/menu_test_support.h"
#include "menu/test_root.h"
#include "ui/dialog_route.h"
#include "ui/foundation/navigator.h"
#include "ui/qv_dialog.h"

#include "support/run_task.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace qv::test {

// The root as a member of a fixture that has its own base.
class BrowserTestRoot final : public MenuTestRoot {
 public:
  void TestBody() override {}
};

// The frame of the dialog on top once it shows, or null.
inline QvDialog* shownConfirmation(Navigator* navigator) {
  QvDialog* dialog = nullptr;
  pumpUntil(
      [&] {
        auto* route = qobject_cast<DialogRoute*>(navigator->currentRoute());
        dialog = route ? qobject_cast<QvDialog*>(route->dialog()) : nullptr;
        return dialog && dialog->isVisible();
      },
      std::chrono::seconds(5));
  return dialog;
}

// Every plain text the dialog shows, in order.
inline QStringList dialogTexts(QvDialog* dialog) {
  QStringList texts;
  for (QLabel* label : dialog->surface()->findChildren<QLabel*>())
    if (label->isVisible() && !label->text().isEmpty()) texts << label->text();
  return texts;
}

inline void pressDialogButton(QvDialog* dialog, const QString& text) {
  for (QPushButton* button : dialog->surface()->findChildren<QPushButton*>()) {
    if (button->isVisible() && button->text() == text) {
      QTest::mouseClick(button, Qt::LeftButton);
      drainEvents();
      return;
    }
  }
  ADD_FAILURE() << "no button " << text.toStdString();
}

}  // namespace qv::test
