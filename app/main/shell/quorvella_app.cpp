/*
 * Builds the root widget, with the scopes, menu host, navigator, player bar and tour that the
 * screens live in, and ties the players to it. The constructor works from the outside in: display
 * scopes and theme on the root, then the inner scopes, then the home under a stack that is already
 * in place, and at last the player hooks and keys. Many inputs are optional, and a missing one
 * leaves out its scope, hook or key handling. The player hooks can be called after the root has
 * gone, so they hold it through a guarded pointer.
 */
#include "main/shell/quorvella_app.h"

#include "core/background_task.h"
#include "core/errors.h"
#include "main/display_scopes.h"
#include "main/process_objects.h"
#include "main/review_link.h"
#include "main/screens/lock_unavailable_notice.h"
#include "main/shell/band_scope_resolver.h"
#include "main/shell/player_notices.h"
#include "main/shell/theme_transition.h"
#include "menu/app_shortcuts.h"
#include "menu/global_menu_controller.h"
#include "menu/global_menu_host.h"
#include "menu/menu_states.h"
#include "metronome/metronome_click_engine.h"
#include "records/local_identity.h"
#include "reference/audio/local_audio_player_controller.h"
#include "reference/cloud_players.h"
#include "repositories/repositories.h"
#include "review/review_navigation_observer.h"
#include "screens/print/print_service.h"
#include "settings/display_settings.h"
#include "ui/artwork/song_artwork.h"
#include "ui/foundation/navigator.h"
#include "ui/foundation/route_observer.h"
#include "ui/foundation/screen_awake.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/library/library_art_size.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/open_reference_link.h"
#include "ui/playback/global_player_keys.h"
#include "ui/playback/mini_player_bar.h"
#include "ui/players/cloud_player_scopes.h"
#include "ui/players/docked_video_switch.h"
#include "ui/players/player_scopes.h"
#include "ui/theme/theme_scope.h"
#include "ui/update_available_dialog.h"
#include "ui/widgets/message_bar_host.h"
#include "ui/widgets/validation_feedback.h"

#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

namespace qv {
namespace {

// For wrappers that their content must fill edge to edge: without the zeros, the style's default
// margins and spacing would leave gaps.
QVBoxLayout* fillLayout(QWidget* widget) {
  auto* layout = new QVBoxLayout(widget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

QString desktopUnavailableText(SpotifyDesktopUnavailable reason) {
  switch (reason) {
    case SpotifyDesktopUnavailable::notInstalled:
      return QStringLiteral("Install the Spotify app to play full tracks in Quorvella");
    case SpotifyDesktopUnavailable::notPermitted:
      return QStringLiteral(
          "To play here, allow Quorvella to control Spotify in System Settings > Privacy & Security > Automation");
    case SpotifyDesktopUnavailable::noAnswer:
      return QStringLiteral("Spotify didn't respond. Try Play on Spotify again.");
  }
  // Reached only by a value outside the enumerators, which gives an empty text.
  return {};
}

// The player hooks outlive the root: each acts only while it is there.
std::function<void(const QString&)> openingLinks(QPointer<QWidget> context, ReferenceLink kind) {
  return [context, kind](const QString& link) {
    if (context) runDetached(context, QStringLiteral("Open reference link"), openReferenceLink(context, kind, link));
  };
}

// Turns the Task<bool> of reset() into the plain task that is run detached, and drops the result.
// `position` is held by reference, so the controller must live until the reset has finished.
QCoro::Task<> resetVideoPosition(VideoPositionController& position) {
  QCoro::Task<bool> resetting = position.reset();
  co_await std::move(resetting);
}

}  // namespace

// Limits the scale from above only: a system scale below the maximum, however small, passes
// through unchanged.
double clampedTextScale(double systemScale) { return std::min(systemScale, kMaxTextScale); }

QuorvellaApp::QuorvellaApp(QuorvellaAppInputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
  // These three are used further down without another test, so a missing one has to stop the
  // construction here. The other inputs are tested where they are used.
  if (!inputs_.repositories || !inputs_.activeBand || !inputs_.buildHome) {
    throw ArgumentError(QStringLiteral("The root view needs the repositories, the active band and its home"));
  }
  setObjectName(QStringLiteral("QuorvellaApp"));
  setWindowTitle(QStringLiteral("Quorvella"));
  // Child widgets without a locale of their own inherit this one, so their numbers and dates
  // follow US English whatever the system is set to.
  setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  setMinimumSize(320, 240);
  // Held as a member and not as a child widget, which is why the destructor has to see to the
  // order.
  if (inputs_.metronome) metronome_ = std::make_unique<MetronomeAudioLifetime>(*inputs_.metronome);
  placeDisplayScopes(this, inputs_.display);

  // The frame: the user's theme on the root itself, so that the window's
  // overlay entries (the message bar, tooltips), which read the content's
  // scopes, show it too.
  const ThemeModeController* mode = inputs_.display ? inputs_.display->theme.get() : nullptr;
  // Without display settings the theme is `backstage` and stays so, as there is no controller for
  // a transition to follow.
  auto* theme = new ThemeScope(this, buildAppTheme(mode ? mode->value() : AppThemeChoice::backstage));
  if (mode) new detail::ThemeTransition(*theme, *mode);

  // The inner scopes stand under the root before they are filled, so that
  // the home finds every scope from its constructor on.
  auto* inner = new QWidget;
  // `inner` is either the content itself or wrapped by the notice; the code below fills it the
  // same way in both cases.
  QWidget* content = inputs_.lockUnavailable ? new LockUnavailableNotice(inner, inputs_.messages) : inner;
  fillLayout(this)->addWidget(content);
  buildInnerScopes(inner);
  installPlayerCallbacks();
  installPlayerKeys();
}

// QWidget would delete the children only in its own destructor, after the members of this class
// have been destroyed; hence the deletion by hand. Only direct children are listed, as each one
// deletes its own descendants, and listing those too would delete them twice.
QuorvellaApp::~QuorvellaApp() {
  // The children go before the metronome lifetime, which stands outside
  // them.
  qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

void QuorvellaApp::buildInnerScopes(QWidget* scopes) {
  scopes->setObjectName(QStringLiteral("root-scopes"));
  // Read once, while the root is being built; without a source the scale is 1.0.
  const double textScale = inputs_.systemTextScale ? inputs_.systemTextScale() : 1.0;
  new TextScaleScope(scopes, TextScaler{.factor = clampedTextScale(textScale)});
  const Repositories& repositories = *inputs_.repositories;
  new detail::BandScopeResolver(scopes, repositories.bands(), repositories.memberships(), *inputs_.activeBand,
                                LocalIdentity::instance());
  // A scope is made only for a service that was handed in, here and in the similar tests below, so
  // code further down the tree may find none.
  if (inputs_.songArt) new SongArtScope(scopes, *inputs_.songArt);
  if (inputs_.artSize) new LibraryArtSizeScope(inputs_.artSize, scopes);
  new UpdateDownloadPageScope(inputs_.updateDownloadPage, scopes);
  new SpotifyMetadataScope(scopes, repositories.oembedCache());
  new YoutubeMetadataScope(scopes);
  if (inputs_.localAudio) new AudioPlayerScope(scopes, *inputs_.localAudio);
  new PrintServiceScope(scopes, PrintPreviewServices{.print = &processPrintService(),
                                                     .menu = &GlobalMenuController::instance(),
                                                     .tour = &FirstRunCoachTour::instance()});
  if (inputs_.youtube) new YoutubePlayerScope(scopes, *inputs_.youtube);
  if (inputs_.spotify) new SpotifyPlayerScope(scopes, *inputs_.spotify);
  if (inputs_.screenAwake) new ScreenAwakeScope(scopes, *inputs_.screenAwake);

  // The shortcuts widget is the only one in the layout of `scopes`; the rest of the visible tree
  // is placed inside it by setChild() below.
  auto* shortcuts = new AppShortcuts({.menu = &GlobalMenuController::instance(),
                                      .leaveChecks = &processUnsavedChangesGuard(),
                                      .band = &BandMenuState::instance(),
                                      .trash = &TrashMenuState::instance(),
                                      .video = &VideoPositionMenuState::instance()},
                                     scopes);
  fillLayout(scopes)->addWidget(shortcuts);

  // The navigator with the coach tour host laid over it, so that the tour's
  // overlay covers every screen and dialog route. The stack is in place
  // before the home is built under it.
  auto* stack = new QWidget;
  stack->setObjectName(QStringLiteral("root-stack"));
  // This closes the chain from the scopes over the shortcuts and the menu host to the stack. It
  // must come before buildHome(), whose widgets look up their scopes through their parents.
  shortcuts->setChild(new GlobalMenuHost(GlobalMenuController::instance(), stack));
  // The home is built first, as an argument, with the stack as its parent; the navigator then
  // receives it as its content.
  navigator_ = new Navigator(inputs_.buildHome(stack), stack);
  // The mini player bar wraps the navigator's content, under the tour.
  auto* players = new MiniPlayerBar({.content = navigator_,
                                     .videoSize = inputs_.display ? inputs_.display->videoSize.get() : nullptr,
                                     .videoHidden = inputs_.dockedVideoHidden.get(),
                                     .videoPosition = inputs_.display ? inputs_.display->videoPosition.get() : nullptr},
                                    stack);
  // Only the player bar is put in the layout. The tour host is created after it and stays outside:
  // Qt stacks a later sibling above the earlier ones, as an overlay needs.
  fillLayout(stack)->addWidget(players);
  new FirstRunCoachTourHost(FirstRunCoachTour::instance(), stack);
  navigator_->addObserver(routeObserver().link(*navigator_));
  attachReviewObserver(*navigator_, ReviewNavigationObserver::instance());
  // Attached last, so that whoever reaches the navigator through the key finds it with its
  // observers in place.
  if (inputs_.navigatorKey) inputs_.navigatorKey->attach(navigator_);
}

// Gives the players, which know nothing of widgets, their way to the window: each hook turns a
// player event into a message or an opened link in the context of the root. A player that was not
// handed in gets no hooks.
void QuorvellaApp::installPlayerCallbacks() {
  const QPointer<QWidget> context(this);
  YoutubePlayerController* youtube = inputs_.youtube.get();
  SpotifyPlayerController* spotify = inputs_.spotify.get();
  if (youtube) {
    youtube->setEmbedRestrictedHook([context](const QString& video) {
      if (context) openEmbedRestricted(context, video);
    });
    youtube->setOpenLinkHooks(openingLinks(context, ReferenceLink::youtube));
  }
  if (spotify) {
    spotify->setPlaybackFailureHook([context, spotify](SpotifyPlaybackFailure failure) {
      if (context) showSpotifySignIn(context, *spotify, failure);
    });
    // The counterpart of the failure hook above: it withdraws the hint that the other one has
    // shown.
    spotify->setForgetSignInHook([context] {
      if (context) clearSpotifySignIn(context);
    });
    spotify->setOpenLinkHooks(openingLinks(context, ReferenceLink::spotify));
    spotify->setDesktopUnavailableHook([context](SpotifyDesktopUnavailable reason) {
      // The reason is shown only when the window has a message host; otherwise the event passes
      // without a message.
      if (context && MessageBarHost::of(context)) showValidationMessage(context, desktopUnavailableText(reason));
    });
  }
  VideoPositionController* position = inputs_.display ? inputs_.display->videoPosition.get() : nullptr;
  // The binding outlives the root: it keeps the players it asks.
  VideoPositionMenuState::instance().bind(
      [youtube = inputs_.youtube, spotify = inputs_.spotify] {
        // A loaded YouTube video settles the answer. Without one it depends on whether Spotify has
        // a surface to dock, and with neither player it is false.
        if (youtube && youtube->hasVideo()) return true;
        return spotify && spotify->hasDockSurface();
      },
      [position] {
        if (position) runDetached(QStringLiteral("Reset video position"), resetVideoPosition(*position));
      });
}

void QuorvellaApp::installPlayerKeys() {
  // The keys are built around the YouTube controller, so without it none are installed. The
  // Spotify and local audio entries in the list below may be null.
  if (!inputs_.youtube) return;
  // The lambda keeps a shared copy, so the switch lives at least as long as the keys that flip it;
  // without a switch the flip does nothing.
  const std::shared_ptr<DockedVideoSwitch> hidden = inputs_.dockedVideoHidden;
  playerKeys_ = std::make_unique<GlobalPlayerKeys>(
      GlobalPlayerKeysInputs{.players = {inputs_.youtube.get(), inputs_.spotify.get(), inputs_.localAudio.get()},
                             .youtube = inputs_.youtube.get(),
                             .videoSize = inputs_.display ? inputs_.display->videoSize.get() : nullptr,
                             .flipVideoHidden =
                                 [hidden] {
                                   if (hidden) hidden->setHidden(!hidden->isHidden());
                                 },
                             // The menu ranks above the playback keys, so the root hands its test down.
                             .menuOpen = [] { return GlobalMenuController::instance().isOpen(); },
                             .context = this});
}

void QuorvellaApp::paintEvent(QPaintEvent*) {
  // The colour is looked up on each paint and not stored, so a change of theme needs no more than
  // a repaint here.
  QPainter p(this);
  p.fillRect(rect(), themeForPainting(this).pageBackground);
}

}  // namespace qv
