#pragma once

// The rows of the hub's provider chooser: a provider's mark, a small gap
// and "Sign in with Google", "Sign in with Apple" or "Sign in with Email"
// (its tooltip with Shift+M). The menu (BandScreen::pickSignInProvider)
// is 260 to 320 wide, starts on the Google row and ends with the terms
// line, which cannot be chosen.
//
// Thread: the UI thread.

#include "screens/band_hub/hub_sign_in.h"
#include "ui/popup_menu_surface.h"

#include <QString>
#include <functional>

namespace qv::detail {

inline constexpr int kUpgradeChooserMinWidth = 260;
inline constexpr int kUpgradeChooserMaxWidth = 320;

class ProviderMenuRow final : public PopupMenuRow {
 public:
  ProviderMenuRow(SignInProvider provider, std::function<void()> choose, QWidget* parent);
  SignInProvider provider() const { return provider_; }
  const QString& label() const { return label_; }
  int wantedWidth() const override;

 protected:
  void paintContent(QPainter& painter, const ColorScheme& scheme) override;

 private:
  SignInProvider provider_;
  QString label_;
};

}  // namespace qv::detail
