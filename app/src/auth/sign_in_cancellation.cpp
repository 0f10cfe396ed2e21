/*
 * Holds the phase, browser address and cancelled flag of one sign-in attempt, and signals changes.
 * Setters stay silent when the value is unchanged.
 */
#include "auth/sign_in_cancellation.h"

namespace qv {

SignInCancellation::SignInCancellation(SignInPhase initialPhase, QObject* parent)
    : QObject(parent), phase_(initialPhase) {}

// The address is cleared even on a repeated call, but cancelled() is emitted once, after the flag
// is set, so handlers already see it.
void SignInCancellation::cancel() {
  setBrowserUrlValue(std::nullopt);
  if (cancelled_) return;
  cancelled_ = true;
  emit cancelled();
}

void SignInCancellation::enterBrowserWait() { setPhase(SignInPhase::browserWait); }

void SignInCancellation::setBrowserUrl(const QString& url) {
  if (cancelled_ || phase_ != SignInPhase::browserWait) return;
  setBrowserUrlValue(url);
}

void SignInCancellation::enterExchanging() {
  // Cleared before the phase changes, so phaseChanged handlers never see an old address.
  setBrowserUrlValue(std::nullopt);
  setPhase(SignInPhase::exchanging);
}

void SignInCancellation::enterSubmitting() {
  setBrowserUrlValue(std::nullopt);
  setPhase(SignInPhase::submitting);
}

void SignInCancellation::setPhase(SignInPhase phase) {
  if (phase_ == phase) return;
  phase_ = phase;
  emit phaseChanged();
}

void SignInCancellation::setBrowserUrlValue(std::optional<QString> url) {
  if (browserUrl_ == url) return;
  browserUrl_ = std::move(url);
  emit browserUrlChanged();
}

}  // namespace qv
