#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace qv {

// The phase a running sign-in is in, for the screen that shows it.
enum class SignInPhase {
  resolving,    // working out how to proceed (a re-authentication's first phase)
  browserWait,  // waiting for the user in the browser (a sign-in's usual first phase)
  exchanging,   // exchanging the credential with the sign-in service
  submitting,   // the step after the sign-in is being sent (a deletion request)
};

// One sign-in or re-authentication attempt as the screen sees it: its phase,
// the address opened in the browser while waiting there, and the user's
// cancel. Created and destroyed by the screen that runs the attempt; the
// flows move it through the phases. Each signal fires only on a change.
//
//   browserWait --enterExchanging--> exchanging --enterSubmitting--> submitting
//        ^  (resolving, the first phase of a re-authentication, leads anywhere)
//        +-- enterBrowserWait (a second browser round)
//   cancel() may come in any phase, once; phases may still change after it.
//
// Thread: the UI thread.
class SignInCancellation : public QObject {
  Q_OBJECT
 public:
  explicit SignInCancellation(SignInPhase initialPhase = SignInPhase::browserWait, QObject* parent = nullptr);

  SignInPhase phase() const { return phase_; }
  // The address being waited on in the browser; none outside browserWait.
  const std::optional<QString>& browserUrl() const { return browserUrl_; }
  bool isCancelled() const { return cancelled_; }

  // Clears the browser address, then signals cancelled() once.
  void cancel();
  void enterBrowserWait();
  // Ignored once cancelled or outside browserWait.
  void setBrowserUrl(const QString& url);
  // Clears the browser address, then enters the phase.
  void enterExchanging();
  void enterSubmitting();

 signals:
  void cancelled();
  void phaseChanged();
  void browserUrlChanged();

 private:
  void setPhase(SignInPhase phase);
  void setBrowserUrlValue(std::optional<QString> url);

  SignInPhase phase_;
  std::optional<QString> browserUrl_;
  bool cancelled_ = false;
};

}  // namespace qv
