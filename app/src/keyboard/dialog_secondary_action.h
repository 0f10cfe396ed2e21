#pragma once

#include <QIcon>
#include <QString>
#include <functional>

namespace qv {

// An extra dialog action beside cancel and confirm.
struct DialogSecondaryAction {
  QString label{};
  QIcon icon{};
  // Run when pressed; empty disables the button.
  std::function<void()> onPressed{};
  // Empty: the label serves as tooltip.
  QString tooltip{};
  // The keys shown in its tooltip; empty for none.
  QString shortcutLabel{};
  // Drawn in the error colour.
  bool destructive = false;
};

}  // namespace qv
