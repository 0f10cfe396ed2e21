#pragma once

// The band hub's action runner: one action at a time, the hub marked busy
// while it runs, and a failure told as one short message at the bottom of
// the window.
//
// Thread: the UI thread.

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace qv {

// The text for a failed hub action labelled `label`: label + ". You're
// offline. Try again when you're back online." for a network failure or a
// time-out (isNetworkFailure), else label + ". Try again in a moment.".
// Writes "<label>: <error>" and then `stack` to the debug log.
QString bandHubFailureMessage(const QString& label, std::exception_ptr error, const QString& stack);

// Clears the message at the bottom of the window and shows `text` there
// for 4 s; nothing without a message host.
void replaceHubMessage(QWidget* hub, const QString& text);

// The gate of one hub. It holds the hub weakly: an action that ends after
// the hub closed shows nothing and leaves the busy flag as it was.
class BandHubRunner {
 public:
  // `busyChanged` runs after every change of busy() while the hub lives.
  BandHubRunner(QWidget* hub, std::function<void()> busyChanged);

  bool busy() const { return state_->busy; }

  // Runs `action` unless one runs already (then false at once, and nothing
  // runs). True when it completed; false when it failed, after its failure
  // was shown. A failure of showing it (no message host) clears the flag
  // and reaches the caller.
  QCoro::Task<bool> run(std::function<QCoro::Task<>()> action, QString failureLabel,
                        std::optional<QString> sessionLostMessage = std::nullopt);

 private:
  struct State {
    bool busy = false;
    std::function<void()> busyChanged;
  };

  QPointer<QWidget> hub_;
  std::shared_ptr<State> state_;
};

}  // namespace qv
