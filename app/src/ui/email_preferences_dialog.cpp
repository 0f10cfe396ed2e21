/*
 * Shows one marketing email checkbox and keeps it in step with the consent store. The body starts
 * with a busy band and a detached read of the stored choice, then replaces the band with either an
 * error text or the checkbox row. After that a click travels from the row to toggle, which moves
 * the box at once and leaves the write to a second detached task that does not depend on the body.
 * The outer coroutine puts the body into a dialog route and completes when the route does.
 */
#include "ui/email_preferences_dialog.h"

#include "core/background_task.h"
#include "core/errors.h"
#include "sync/remote/user_document_stores.h"
#include "ui/control_paint.h"
#include "ui/dialog_route.h"
#include "ui/form_controls.h"
#include "ui/foundation/plain_text.h"
#include "ui/qv_dialog.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/busy_indicator.h"
#include "ui/widgets/focus_ring.h"
#include "ui/widgets/text_look.h"
#include "ui/widgets/theme_watch.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv {
namespace detail {

namespace {

constexpr int kPrefsLoadingBandHeight = 48;
constexpr int kPrefsRingSide = 24;

// Where a checkbox row's text begins: the ring's margin, the box and the
// 4 pixels after it.
int textIndentOf(DenseCheckboxRow* row) {
  const int ringMargin = row->ring()->layout() ? row->ring()->layout()->contentsMargins().left() : 0;
  // The 4 must match the spacing DenseCheckboxRow sets between its box and its label. With a ring
  // margin of 2 and a box 16 wide, the text starts at 2 + 16 + 4 = 22.
  return ringMargin + row->checkBox()->sizeHint().width() + 4;
}

}  // namespace

// The dialog's body: loading, then the error or the checkbox.
class EmailPreferencesBody : public QWidget {
 public:
  // The loading band has to exist before load() is called. A QCoro task runs at once up to its
  // first suspension, so with a null store showError already replaces the band inside this
  // constructor.
  EmailPreferencesBody(EmailPreferencesInputs inputs, QColor ring)
      : inputs_(std::move(inputs)), ring_(std::move(ring)) {
    setObjectName(u"email-preferences"_s);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    showLoading();
    runDetached(this, u"email preferences load"_s, load());
  }

 private:
  void clear() {
    // Taking an item out of the layout does not delete its widget, so both are deleted here. A
    // spacing item has no widget, and deleting the null pointer does nothing.
    while (QLayoutItem* item = column_->takeAt(0)) {
      delete item->widget();
      delete item;
    }
  }

  void showLoading() {
    auto* band = new QWidget(this);
    band->setObjectName(u"email-preferences-loading"_s);
    band->setFixedHeight(kPrefsLoadingBandHeight);
    auto* centre = new QHBoxLayout(band);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(new BusyIndicator(kPrefsRingSide, 3, ring_), 0, Qt::AlignCenter);
    column_->addWidget(band);
  }

  void showError(const QString& text) {
    clear();
    QLabel* label = plainLabel(text, this);
    label->setObjectName(u"email-preferences-error"_s);
    watchTheme(label, [label](const AppTheme& theme) {
      applyTextStyle(label, theme.text.bodyMedium.withColor(theme.scheme.error));
    });
    column_->addWidget(label);
  }

  void showLoaded() {
    clear();
    // Made without a parent because the row adds it to its own layout, which then adopts it.
    QLabel* text = plainLabel(u"Email me Quorvella news and offers. Unsubscribe anytime."_s);
    watchTheme(text, [text](const AppTheme& theme) { applyTextStyle(text, theme.text.bodyMedium); });
    DenseCheckboxRowOptions options;
    options.value = optedIn_;
    options.onChanged = [this](bool value) { toggle(value); };
    options.tooltipLabel = u"Receive marketing emails"_s;
    options.label = text;
    options.enabled = inputs_.consentStore != nullptr;
    row_ = new DenseCheckboxRow(std::move(options), this);
    row_->setObjectName(u"email-preferences-row"_s);
    // The sentence wraps only where the dialog is narrower than it.
    row_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    column_->addWidget(row_);
    if (inputs_.email && !inputs_.email->isEmpty()) {
      column_->addSpacing(4);
      QLabel* sentTo = plainLabel(u"Sent to "_s + *inputs_.email, this);
      sentTo->setObjectName(u"email-preferences-sent-to"_s);
      // Lined up with the row's text after its box.
      sentTo->setIndent(textIndentOf(row_));
      watchTheme(sentTo, [sentTo](const AppTheme& theme) {
        applyTextStyle(sentTo, theme.text.bodySmall.withColor(onSurfaceVariantOf(theme.scheme)));
      });
      column_->addWidget(sentTo);
    }
  }

  QCoro::Task<> load() {
    if (!inputs_.consentStore) {
      showError(u"Email preferences aren't available right now."_s);
      co_return;
    }
    // The widget may be destroyed during the read. The outcome is therefore kept in locals, and no
    // member is touched after the wait until the guard has been checked.
    const StillThere guard(this);
    // Held here: the read may outlast the dialog.
    std::shared_ptr<MarketingConsentStore> store = inputs_.consentStore;
    std::optional<bool> stored;
    QString failure;
    bool failed = false;
    try {
      stored = co_await store->readOptIn(inputs_.uid);
    } catch (...) {
      failed = true;
      failure = describeException(std::current_exception());
    }
    if (!guard) co_return;
    if (failed) {
      showError(u"Could not load email preferences: "_s + failure);
      co_return;
    }
    // A user with no stored choice counts as not opted in.
    optedIn_ = stored.value_or(false);
    showLoaded();
  }

  void toggle(bool value) {
    if (!inputs_.consentStore) return;
    optedIn_ = value;
    // The row puts its box back to the old value before it reports a click, so the new value has
    // to be set here. Without this call the box would stay as it was.
    row_->setValue(value);
    // Not awaited: the store logs its own failures, and the box keeps the
    // new value.
    runDetached(u"email preferences record"_s, record(inputs_.consentStore, value, inputs_.uid));
  }

  // Static, with its arguments taken by value, so that the write can finish after the dialog is
  // gone. The coroutine frame then holds the store and the uid itself.
  static QCoro::Task<> record(std::shared_ptr<MarketingConsentStore> store, bool value, QString uid) {
    auto recording = store->recordOptIn(value, uid);
    co_await recording;
  }

  EmailPreferencesInputs inputs_;
  QColor ring_;
  QVBoxLayout* column_;
  // Null until showLoaded. toggle uses it unchecked because its one caller is the callback of this
  // very row.
  DenseCheckboxRow* row_ = nullptr;
  bool optedIn_ = false;
};

}  // namespace detail

QCoro::Task<> showEmailPreferencesDialog(QWidget* context, EmailPreferencesInputs inputs) {
  QCoro::Task<std::optional<bool>> shown =
      showDialogRoute<bool>(context, [context, inputs](DialogCloser<bool> closer) -> QWidget* {
        QvDialogSpec spec;
        spec.title = u"Email preferences"_s;
        // The body has no parent while its constructor builds the loading band, so the ring colour
        // is taken from `context` and passed in.
        spec.content = new detail::EmailPreferencesBody(inputs, themeForPainting(context).scheme.primary);
        spec.onCancel = [closer] { closer.dismiss(); };
        spec.width = QvDialogWidth::form;
        spec.titleSize = QvDialogTitleSize::standard;
        return new QvDialog(std::move(spec));
      });
  // The route's result is dropped, since each change was handed to the store when the box was
  // clicked.
  co_await std::move(shown);
}

}  // namespace qv
