#pragma once

// What stands here for each plugin the desktop host registers, in the
// registration order of the host:
//
//  1. deep links              -> LaunchLinkSource, fed by the instance gate
//  2. local audio playback    -> none: the module plays through Qt
//  3. cloud database          -> none: the module's own client
//  4. cloud sign-in           -> none: the module's own client
//  5. cloud app (core)        -> none: the module's own client
//  6. cloud storage           -> none: the module's own client
//  7. printing                -> none: the module prints through Qt
//  8. screen information      -> the module's ScreenInfo over QScreen
//  9. sharing                 -> none: the module uses Qt
// 10. URL launching           -> none: QDesktopServices
// 11. embedded web view       -> none: the module's own view
// 12. window management       -> the module's WindowController over this
//                                window
//
// Besides these, the host answers one channel of its own: the credential
// vault (AuthPersistenceChannel).

namespace qv {
class ChannelRegistry;
}

namespace qv::host {

class LaunchLinkSource;

// The host's part of the equivalents above, made once for the process.
struct PlatformEquivalents {
  ChannelRegistry* channels;
  LaunchLinkSource* launchLinks;
};

// Builds them, the credential-vault channel registered. Never freed: they
// live until the process ends itself.
PlatformEquivalents registerPlatformEquivalents();

}  // namespace qv::host
