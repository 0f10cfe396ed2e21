#pragma once

// Menu items as the menu tests write them: a label and the fields a case
// sets, the rest left at their defaults.

#include "menu/global_menu_controller.h"

#include <QString>
#include <functional>

namespace qv::test {

inline GlobalMenuItem menuItem(QString label, const std::function<void(GlobalMenuItem&)>& set = {}) {
  GlobalMenuItem item;
  item.label = std::move(label);
  if (set) set(item);
  return item;
}

}  // namespace qv::test
