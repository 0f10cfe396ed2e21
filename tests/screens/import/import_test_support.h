#pragma once

// What the batch import dialog tests share: the dialog on top of the
// navigator, its buttons and texts, and a void task as an answer.

#include "menu/menu_test_support.h"
#include "menu/test_root.h"
#include "ui/dialog_route.h"
#include "ui/foundation/navigator.h"
#include "ui/qv_dialog.h"

#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace qv::test {

class ImportTestRoot final : public MenuTestRoot {
 public:
  void TestBody() override {}
};

// The dialog on top, or null.
inline QvDialog* topDialog(Navigator* navigator) {
  auto* route = qobject_cast<DialogRoute*>(navigator->currentRoute());
  return route ? qobject_cast<QvDialog*>(route->dialog()) : nullptr;
}

// The dialog titled `title` once it is on top (null after 5 s).
inline QvDialog* dialogTitled(Navigator* navigator, const QString& title) {
  QvDialog* found = nullptr;
  try {
    pumpUntil(
        [&] {
          QvDialog* dialog = topDialog(navigator);
          found = dialog && dialog->isVisible() && dialog->spec().title == title ? dialog : nullptr;
          return found != nullptr;
        },
        std::chrono::seconds(5));
  } catch (const TimedOut&) {
  }
  return found;
}

inline QPushButton* dialogButton(QvDialog* dialog, const QString& text) {
  for (QPushButton* button : dialog->surface()->findChildren<QPushButton*>()) {
    if (button->isVisible() && button->text().startsWith(text)) return button;
  }
  return nullptr;
}

inline QString labelText(QWidget* in, const QString& objectName) {
  auto* label = in->findChild<QLabel*>(objectName);
  return label ? label->text() : QString();
}

// Puts the light theme on the window before anything opens: the views take
// their colours when they are built.
inline void useLightTheme(QWidget* window) {
  if (auto* scope = window->findChild<ThemeScope*>(QString(), Qt::FindDirectChildrenOnly))
    scope->setTheme(buildAppTheme(AppThemeChoice::warmUp));
  drainEvents();
}

// The window's picture as "<name>-<theme>", the theme dark or light.
inline void writeThemedImage(QWidget* window, const QString& name) {
  auto* scope = window->findChild<ThemeScope*>(QString(), Qt::FindDirectChildrenOnly);
  const bool light = scope && scope->theme().choice == AppThemeChoice::warmUp;
  writeTestImage(window->grab().toImage(), u"screens/import",
                 QString(name + (light ? QStringLiteral("-light") : QStringLiteral("-dark"))));
}

inline QCoro::Task<bool> finishedTask(QCoro::Task<> task) {
  co_await std::move(task);
  co_return true;
}

}  // namespace qv::test
