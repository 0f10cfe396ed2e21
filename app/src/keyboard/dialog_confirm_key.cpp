/*
 * Gives each confirm key its user-facing text and its enum-style name through two switches without
 * a default.
 */
#include "keyboard/dialog_confirm_key.h"

#include "keyboard/key_texts.h"

using namespace Qt::StringLiterals;

namespace qv {

QString label(DialogConfirmKey key) {
  switch (key) {
    case DialogConfirmKey::enter: return u"Enter"_s;
    case DialogConfirmKey::ctrlEnter: return primaryCombo(u"Enter"_s);
    case DialogConfirmKey::consentY: return u"Y"_s;
  }
  // Only a value outside the enumerators, such as one cast from an integer, gets here and yields
  // an empty string.
  return {};
}

QString toString(DialogConfirmKey key) {
  switch (key) {
    case DialogConfirmKey::enter: return u"DialogConfirmKey.enter"_s;
    case DialogConfirmKey::ctrlEnter: return u"DialogConfirmKey.ctrlEnter"_s;
    case DialogConfirmKey::consentY: return u"DialogConfirmKey.consentY"_s;
  }
  return {};
}

}  // namespace qv
