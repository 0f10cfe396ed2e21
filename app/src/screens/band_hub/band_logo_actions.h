#pragma once

// Setting and removing a band's logo from the hub (BandScreen's
// canSetLogo, canRemoveLogo, setBandLogo and removeBandLogo): the notice
// before a device-local band's logo is chosen, the picker and its size
// limit. Normalising, keeping and publishing the logo are the band logo
// service's.
//
// Thread: the UI thread.

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>

class QWidget;

namespace qv {

enum class DeviceLogoChoice { choose };

inline constexpr char16_t kChooseBandLogoTitle[] = u"Choose band logo";

// "Band logo" / "Saved on this device only." with "Cancel" and "Choose
// image" (Enter); none when cancelled, by Esc or a click outside.
QCoro::Task<std::optional<DeviceLogoChoice>> showDeviceLogoDialog(QWidget* context);

}  // namespace qv
