/*
 * Ties a screen's clipboard check to the application's state signal; the connection handle doubles
 * as the listening flag, so start and stop can each be repeated.
 */
#include "screens/editor/clipboard_autofill_on_resume.h"

#include <QGuiApplication>

namespace qv {

ClipboardAutofillOnResume::ClipboardAutofillOnResume(std::function<void()> recheckClipboardOnResume)
    : recheck_(std::move(recheckClipboardOnResume)) {}

ClipboardAutofillOnResume::~ClipboardAutofillOnResume() { stopClipboardAutofillOnResume(); }

void ClipboardAutofillOnResume::startClipboardAutofillOnResume() {
  if (observer_ || !qGuiApp) return;
  // The lambda captures this, so the destructor has to disconnect before the object goes.
  observer_ =
      QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, qGuiApp, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && recheck_) recheck_();
      });
}

void ClipboardAutofillOnResume::stopClipboardAutofillOnResume() {
  if (!observer_) return;
  QObject::disconnect(observer_);
  observer_ = {};
}

}  // namespace qv
