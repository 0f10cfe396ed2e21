#pragma once

// "Email preferences": one checkbox for the maker's news and offers, read
// from and written to the user's cloud document through the marketing
// consent store, each change recorded at once (no save step).
//
// Thread: the UI thread.

#include <qcoro/qcorotask.h>
#include <QString>
#include <memory>
#include <optional>

class QWidget;

namespace qv {

class MarketingConsentStore;

struct EmailPreferencesInputs {
  // Null when the cloud is not in use.
  std::shared_ptr<MarketingConsentStore> consentStore;
  QString uid;
  // Shown as "Sent to " + address when known and not empty.
  std::optional<QString> email;
};

// Shows the dialog on the navigator nearest `context` and completes when it
// closes ("Close", Esc, Ctrl+Enter or a click outside). Throws StateError
// when no navigator stands above `context`.
QCoro::Task<> showEmailPreferencesDialog(QWidget* context, EmailPreferencesInputs inputs);

}  // namespace qv
