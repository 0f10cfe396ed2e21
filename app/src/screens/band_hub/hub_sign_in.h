#pragma once

// What the band hub's sign-in runs hand around: the provider a user picks,
// the e-mail code waiting for entry, the invite prompt's answer and the
// verdict of an e-mail code run. The runs themselves are members of
// BandScreen (hub_sign_in.cpp, hub_email_code.cpp, hub_upgrade_chooser.cpp,
// hub_invite_prompt.cpp).
//
// One run at a time:
//
//   idle --run--> running (browserWait --> exchanging) --end--> idle
//     |                ^ a typed code starts a run, the code stays pending
//     +--code sent--> code pending --run succeeded / cancel--> idle
//
// Errors and the timed-out flag stay until the next run starts; a code
// sent or dropped clears the error too.
//
// Thread: the UI thread.

#include <QString>
#include <optional>

namespace qv {

// The texts a run shows for its own failures.
inline constexpr char16_t kSignInDidNotComplete[] = u"Sign-in didn't complete. Try again.";
inline constexpr char16_t kAccountBeingDeleted[] =
    u"This account is being deleted. Try again in a few minutes, or use a different account.";
inline constexpr char16_t kResendFailed[] = u"Couldn't send a new code. Try again.";
inline constexpr char16_t kSignOutFailed[] = u"Sign-out failed";

namespace detail {

enum class SignInProvider { google, apple, email };

// Failure details as a "Details" expander may show them: the sign-in
// address, wherever it stands (any case), becomes "(your email)".
std::optional<QString> withoutAddress(std::optional<QString> details, const QString& address);

// A code that was sent and waits to be typed on the hub.
struct PendingEmailCode {
  QString address;
  // Redeeming it upgrades the signed-in guest instead of signing in afresh.
  bool upgradesGuest = false;
  friend bool operator==(const PendingEmailCode&, const PendingEmailCode&) = default;
};

// What the invite prompt answers when the user went on.
struct InviteSignInResult {
  QString bandName;
  // None: nothing to run (already signed in, or signed in by a code).
  std::optional<SignInProvider> chosenProvider;
  QString displayName;
  friend bool operator==(const InviteSignInResult&, const InviteSignInResult&) = default;
};

// How an e-mail code run for the invite dialog ended.
struct EmailCodeVerdict {
  std::optional<QString> error;
  std::optional<QString> errorDetails;
  bool success = false;
};

}  // namespace detail

}  // namespace qv
