/*
 * Carries the hub's set-logo and remove-logo choices from the permission check to the service
 * call. setBandLogo and removeBandLogo start detached coroutines; these test the permission, ask
 * first when a device-local band's logo is being set, and give runner_ an action with its error
 * text. The actions are free coroutines holding a QPointer to the hub and shared ownership of the
 * service, so they can notice after a wait that the hub has gone.
 */
#include "screens/band_hub/band_logo_actions.h"

#include "band/band_id_sets.h"
#include "band/band_logo_image.h"
#include "band/band_logo_service.h"
#include "band/band_manager.h"
#include "band/band_roles.h"
#include "core/background_task.h"
#include "screens/band_hub/band_screen.h"
#include "ui/dialog_route.h"
#include "ui/dialog_text.h"
#include "ui/file_dialogs.h"
#include "ui/foundation/plain_text.h"
#include "ui/qv_dialog.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/text_look.h"
#include "ui/widgets/theme_watch.h"

#include <QLabel>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

const QStringList kLogoExtensions{u"jpg"_s, u"jpeg"_s, u"png"_s, u"webp"_s, u"gif"_s, u"bmp"_s};

// Both results mean the change is kept on this device but did not reach the server; any other
// result stays silent.
bool notSynced(BandLogoSetResult result) {
  return result == BandLogoSetResult::offline || result == BandLogoSetResult::denied;
}

// All parameters are taken by value because the coroutine outlives the call that starts it. The
// hub is tested after each wait, as it may be destroyed meanwhile, and an empty optional from the
// picker, the size or the read ends the run without a message.
QCoro::Task<> pickAndSetLogo(QPointer<BandScreen> hub, std::shared_ptr<BandLogoService> logos, Band band) {
  QCoro::Task<std::optional<PickedFile>> picking =
      pickFile(hub, QString::fromUtf16(kChooseBandLogoTitle), FileTypeFilter::custom, kLogoExtensions);
  const std::optional<PickedFile> file = co_await std::move(picking);
  if (!hub || !file) co_return;
  QCoro::Task<std::optional<qint64>> sizing = pickedFileSize(hub, *file);
  const std::optional<qint64> size = co_await std::move(sizing);
  if (!hub || !size) co_return;
  // Refused before a byte of it is read.
  if (*size > kBandLogoMaxInputBytes) throw BandLogoTooLargeException();
  QCoro::Task<std::optional<QByteArray>> reading = readPickedFile(hub, *file);
  const std::optional<QByteArray> bytes = co_await std::move(reading);
  if (!hub || !bytes) co_return;
  QCoro::Task<BandLogoSetResult> setting = logos->setLogo(std::move(band), *bytes);
  const BandLogoSetResult result = co_await std::move(setting);
  // The service already has the bytes here, so a hub that has gone loses only the message.
  if (hub && notSynced(result)) replaceHubMessage(hub, u"Logo saved on this device. Not synced."_s);
}

// There is no hub test before the service call: the hub is needed only to show the message, and
// the removal goes ahead without it.
QCoro::Task<> removeLogoAndTell(QPointer<BandScreen> hub, std::shared_ptr<BandLogoService> logos, Band band) {
  QCoro::Task<BandLogoRemoveResult> removing = logos->removeLogo(std::move(band));
  const BandLogoRemoveResult result = co_await std::move(removing);
  if (hub && notSynced(result)) replaceHubMessage(hub, u"Logo removed on this device. Not synced."_s);
}

}  // namespace

QCoro::Task<std::optional<DeviceLogoChoice>> showDeviceLogoDialog(QWidget* context) {
  QCoro::Task<std::optional<DeviceLogoChoice>> shown =
      showDialogRoute<DeviceLogoChoice>(context, [](DialogCloser<DeviceLogoChoice> closer) -> QWidget* {
        QLabel* text = plainLabel(u"Saved on this device only."_s);
        text->setObjectName(u"device-logo-text"_s);
        text->setWordWrap(true);
        watchTheme(text, [text](const AppTheme& theme) { applyTextStyle(text, dialogBodyStyle(theme.scheme)); });
        QvDialogSpec spec;
        spec.title = u"Band logo"_s;
        spec.content = text;
        spec.width = QvDialogWidth::form;
        spec.cancelLabel = u"Cancel"_s;
        spec.cancelShortcut = u"Esc"_s;
        // Dismissing yields an empty optional and closing yields the choice, so the caller reads
        // "is there a value" as the answer.
        spec.onCancel = [closer] { closer.dismiss(); };
        spec.confirmLabel = u"Choose image"_s;
        spec.confirmKey = DialogConfirmKey::enter;
        spec.onConfirm = [closer] { closer.close(DeviceLogoChoice::choose); };
        auto* dialog = new QvDialog(std::move(spec));
        dialog->setObjectName(u"device-logo-dialog"_s);
        return dialog;
      });
  co_return co_await std::move(shown);
}

// The band manager's answer wins when there is one. Without it, a band counts as local when it is
// not server-backed or its id is among the unsynced bands.
bool BandScreen::logoBandLocalOnly(const Band& band) const {
  if (inputs_.bandManager) return inputs_.bandManager->isLocalOnly(band);
  return !isServerBacked(band) || (inputs_.unsyncedBands && inputs_.unsyncedBands->contains(band.id));
}

// The order matters: a device-local band needs no membership, so it is allowed before the roster
// is looked at. Any other band needs a Leader membership of the signed-in user.
bool BandScreen::canSetLogo(const Band& band) const {
  if (!inputs_.bandLogos) return false;
  if (logoBandLocalOnly(band)) return true;
  const bool membershipLost = (inputs_.unsyncedBands && inputs_.unsyncedBands->contains(band.id)) ||
                              (inputs_.carryOverFailures && inputs_.carryOverFailures->contains(band.id)) ||
                              deletedByManager(band);
  // state_ holds the memberships of one band at a time. While they belong to another band the
  // answer is no, rather than one read from the wrong roster.
  if (membershipLost || state_.membershipsBandId != band.id) return false;
  const std::optional<Membership> own =
      ownMembership(state_.selectedMemberships, state_.user ? std::optional<QString>(state_.user->uid) : std::nullopt);
  return own && own->role == MembershipRole::Leader;
}

// Needs all that setting needs, and a logo to remove. A positive localLogoRev is enough and -1
// rules it out; otherwise a synced band's logoRev decides. With logoRev 3, localLogoRev 0 gives
// true but -1 gives false.
bool BandScreen::canRemoveLogo(const Band& band) const {
  if (!canSetLogo(band)) return false;
  if (band.localLogoRev > 0) return true;
  if (band.localLogoRev == -1) return false;
  return band.logoRev && *band.logoRev > 0 && !logoBandLocalOnly(band);
}

void BandScreen::setBandLogo(const Band& band) { runDetached(this, u"band hub set logo"_s, runSetBandLogo(band)); }

void BandScreen::removeBandLogo(const Band& band) {
  runDetached(this, u"band hub remove logo"_s, runRemoveBandLogo(band));
}

// The band is copied into the coroutine's frame, so the caller's reference may end at the first
// wait. After the dialog, self must be tested before inputs_ or runner_ is touched.
QCoro::Task<> BandScreen::runSetBandLogo(Band band) {
  if (!canSetLogo(band)) co_return;
  QPointer<BandScreen> self(this);
  if (logoBandLocalOnly(band)) {
    QCoro::Task<std::optional<DeviceLogoChoice>> asking = showDeviceLogoDialog(this);
    const std::optional<DeviceLogoChoice> choice = co_await std::move(asking);
    if (!self || !choice) co_return;
  }
  // The lambda is no coroutine itself: it passes its captures on as arguments, which
  // pickAndSetLogo keeps in its own frame, so the task does not depend on the lambda staying
  // alive.
  std::function<QCoro::Task<>()> action = [self, logos = inputs_.bandLogos, band] {
    return pickAndSetLogo(self, logos, band);
  };
  QCoro::Task<bool> running = runner_.run(std::move(action), u"Couldn't set band logo"_s);
  co_await std::move(running);
}

// Unlike setting, this asks nothing first, so no wait comes between the permission check and the
// runner.
QCoro::Task<> BandScreen::runRemoveBandLogo(Band band) {
  if (!canRemoveLogo(band)) co_return;
  std::function<QCoro::Task<>()> action = [self = QPointer<BandScreen>(this), logos = inputs_.bandLogos, band] {
    return removeLogoAndTell(self, logos, band);
  };
  QCoro::Task<bool> running = runner_.run(std::move(action), u"Couldn't remove band logo"_s);
  co_await std::move(running);
}

}  // namespace qv
