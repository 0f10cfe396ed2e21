#pragma once

#include <QString>
#include <array>

namespace qv {

// The key that confirms a dialog, in this order.
enum class DialogConfirmKey {
  enter,      // Enter confirms
  ctrlEnter,  // only Ctrl+Enter confirms
  consentY,   // the Y key consents
};

inline constexpr std::array<DialogConfirmKey, 3> kDialogConfirmKeys{
    DialogConfirmKey::enter, DialogConfirmKey::ctrlEnter, DialogConfirmKey::consentY};

// The key as the user reads it: "Enter", "Ctrl+Enter" or "Y".
QString label(DialogConfirmKey key);

// The text form: "DialogConfirmKey." followed by the value name.
QString toString(DialogConfirmKey key);

}  // namespace qv
