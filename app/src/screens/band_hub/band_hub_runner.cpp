/*
 * Runs a hub action as a coroutine behind a busy flag and turns the exception it ends with into
 * one line of text on the message bar. run() keeps the exception, sorts it through reportOf() and
 * failureText(), and shows the result before it clears the flag. The flag and its callback sit in
 * a shared State, which a suspended run keeps alive after the runner is gone.
 */
#include "screens/band_hub/band_hub_runner.h"

#include "auth/auth_service.h"
#include "band_service/join_api_client.h"
#include "core/log.h"
#include "net/network_failure.h"
#include "records/entity_limits.h"
#include "ui/widgets/message_bar_host.h"
#include "ui/widgets/validation_feedback.h"

namespace qv {

namespace {

const QString kNotSignedIn = QStringLiteral("Not signed in");

// What the user reads for a failure other than a field limit or a
// cancelled sign-in.
QString failureText(std::exception_ptr error, const QString& label, const std::optional<QString>& sessionLost) {
  try {
    std::rethrow_exception(error);
  } catch (const JoinApiException& refused) {
    return refused.message();
  } catch (const AuthException& auth) {
    return auth.message();
  } catch (const StateError& state) {
    // A StateError with another message leaves the try block without returning and gets the
    // generic text below, as does an exception type not named here.
    if (state.message() == kNotSignedIn)
      return sessionLost.value_or(
          QStringLiteral("Couldn't verify your session - sign out from the menu above, then try again."));
  } catch (...) {
  }
  return bandHubFailureMessage(label, error, stackTextOf(error));
}

// Replaces whatever message shows by `text`.
void showInPlace(QWidget* hub, const QString& text) {
  MessageBarHost* host = MessageBarHost::of(hub);
  if (!host) throw StateError(QStringLiteral("No message host above the band hub"));
  host->removeCurrentMessage();
  host->showMessage(text);
}

// The text to show for `error`, none for a user's cancellation; limit
// tells a field limit's message, which keeps the message showing.
struct FailureReport {
  std::optional<QString> text;
  bool limit = false;
};

FailureReport reportOf(std::exception_ptr error, const QString& label, const std::optional<QString>& sessionLost) {
  try {
    std::rethrow_exception(error);
  } catch (const InputLimitException& limit) {
    return {limit.message(), true};
  } catch (const SignInCancelledException& cancelled) {
    // A time-out is told to the user, with `limit` left false so that it replaces the showing
    // message; the user's own cancellation gives an empty report, which shows nothing.
    if (!cancelled.timedOut()) return {};
    return {sessionLost.value_or(QStringLiteral("Sign-in timed out - try again"))};
  } catch (...) {
  }
  return {failureText(error, label, sessionLost)};
}

}  // namespace

QString bandHubFailureMessage(const QString& label, std::exception_ptr error, const QString& stack) {
  debugLog(label + QStringLiteral(": ") + describeException(error));
  if (!stack.isEmpty()) debugLog(stack);
  if (isNetworkFailure(error)) return label + QStringLiteral(". You're offline. Try again when you're back online.");
  return label + QStringLiteral(". Try again in a moment.");
}

void replaceHubMessage(QWidget* hub, const QString& text) {
  MessageBarHost* host = MessageBarHost::of(hub);
  if (!host) return;
  host->removeCurrentMessage();
  host->showMessage(text);
}

BandHubRunner::BandHubRunner(QWidget* hub, std::function<void()> busyChanged)
    : hub_(hub), state_(std::make_shared<State>(State{.busy = false, .busyChanged = std::move(busyChanged)})) {}

QCoro::Task<bool> BandHubRunner::run(std::function<QCoro::Task<>()> action, QString failureLabel,
                                     std::optional<QString> sessionLostMessage) {
  // The runner goes with its hub: the rest of the run holds only these.
  const QPointer<QWidget> hub = hub_;
  // Taken before the first suspension: `this` may be destroyed while the action is awaited, so no
  // member is read after this line.
  const std::shared_ptr<State> state = state_;
  if (state->busy) co_return false;
  // Does nothing once the hub is gone, so busyChanged isn't called for a hub that no longer
  // exists.
  auto setBusy = [hub, state](bool busy) {
    if (!hub) return;
    state->busy = busy;
    if (state->busyChanged) state->busyChanged();
  };
  setBusy(true);
  std::exception_ptr error;
  try {
    co_await action();
  } catch (...) {
    error = std::current_exception();
  }
  if (!error) {
    setBusy(false);
    co_return true;
  }
  if (!hub) co_return false;
  try {
    const FailureReport report = reportOf(error, failureLabel, sessionLostMessage);
    if (report.text && hub) {
      if (report.limit)
        showValidationMessage(hub, *report.text);
      else
        showInPlace(hub, *report.text);
    }
  } catch (...) {
    // Cleared on this path too: a flag left set would make every later run() return false at its
    // first check.
    setBusy(false);
    throw;
  }
  setBusy(false);
  co_return false;
}

}  // namespace qv
