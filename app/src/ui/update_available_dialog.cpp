/*
 * Tells the user about a newer release in two ways, a dialog awaited as a coroutine and a top-bar
 * indicator that rebuilds itself. The dialog shares its tick with the coroutine, which waits for
 * the close and only then reports the outcome to UpdateCheckController. The indicator listens to
 * that same controller and compares the version it shows with the latest one at each notification.
 * Both open the page through launchExternalUrl in a detached task, so a click handler returns
 * without waiting for the browser.
 */
#include "ui/update_available_dialog.h"

#include "core/background_task.h"
#include "ui/dialog_route.h"
#include "ui/dialog_text.h"
#include "ui/form_controls.h"
#include "ui/foundation/plain_text.h"
#include "ui/launch_external_url.h"
#include "ui/lucide_icons.h"
#include "ui/qv_dialog.h"
#include "ui/theme/app_theme.h"
#include "updates/update_check_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace qv {
namespace {

// The download icon in the theme's primary colour.
class UpdateIndicatorButton final : public TopNavIconButton {
 public:
  UpdateIndicatorButton(const QString& latest, QWidget* parent)
      : TopNavIconButton(QStringLiteral("Update available - v") + latest, QString(), parent) {
    setObjectName(QStringLiteral("update-indicator"));
  }

 protected:
  void paintIcon(QPainter& painter, const QRectF& box) override {
    // The 24-unit glyph in the middle 24 pixels of the icon box, as the
    // other top-bar glyphs sit.
    const QRectF glyph(box.center() - QPointF(12, 12), QSizeF(24, 24));
    // The painter belongs to the caller, so the shift of its origin has to be undone after the
    // glyph is drawn.
    painter.save();
    painter.translate(glyph.topLeft());
    LucidePainter{LucideGlyph::download, themeForPainting(this).scheme.primary, 2}.paint(painter, glyph.size());
    painter.restore();
  }
};

// Opens the page, then closes the dialog when it is still there, whether
// or not the browser opened.
QCoro::Task<> download(QPointer<QWidget> dialog, DialogCloser<bool> closer, QString page) {
  // A failed launch is held back until the dialog is closed, then thrown on to whoever runs the
  // task. Thrown at once, it would leave the dialog open.
  std::exception_ptr failure;
  try {
    QCoro::Task<bool> launching = launchExternalUrl(dialog, page);
    co_await std::move(launching);
  } catch (...) {
    failure = std::current_exception();
  }
  // The dialog may have gone while the launch was awaited; the QPointer is null then and the
  // closer is left alone.
  if (dialog) closer.close(true);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> openPage(QPointer<QWidget> context, QString page) {
  QCoro::Task<bool> launching = launchExternalUrl(context, page);
  co_await std::move(launching);
}

// Builds the message and the checkbox row. The tick is written to a shared bool because
// showUpdateAvailableDialog reads it once the dialog has closed, when the row can no longer be
// asked.
QWidget* dialogBody(const QString& text, const std::shared_ptr<bool>& ticked, const TextStyle& labelStyle) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  QLabel* message = plainLabel(text, body);
  // Only the font of this style is used, so a default colour scheme will do.
  message->setFont(dialogBodyStyle(ColorScheme{}).font(message->font()));
  column->addWidget(message);
  // The row reports; the dialog holds the value.
  auto row = std::make_shared<QPointer<DenseCheckboxRow>>();
  DenseCheckboxRowOptions options;
  // The callback is moved into the very row it has to update, so it reaches that row through a
  // shared pointer which is filled only after the row is constructed.
  options.onChanged = [ticked, row](bool value) {
    *ticked = value;
    if (*row) (*row)->setValue(value);
  };
  QLabel* label = plainLabel(QStringLiteral("I understand, don't warn me on future launches"));
  // One line: the row's height follows the box, not a wrapped text.
  label->setWordWrap(false);
  label->setFont(labelStyle.font(label->font()));
  options.label = label;
  *row = new DenseCheckboxRow(std::move(options), body);
  (*row)->setObjectName(QStringLiteral("update-dismiss-checkbox"));
  column->addWidget(*row);
  return body;
}

}  // namespace

QString updateAvailableText(const QString& latest, const QString& current) {
  return QStringLiteral("Quorvella v%1 is available - you have v%2.").arg(latest, current);
}

// The strings and the settings are taken by value because the coroutine still needs them after its
// first suspension. `context` is used only before that point, so it need not outlive the dialog.
QCoro::Task<> showUpdateAvailableDialog(QWidget* context, QString current, QString latest,
                                        std::shared_ptr<const SettingsRepository> settings, QString downloadPage) {
  auto ticked = std::make_shared<bool>(false);
  const QString text = updateAvailableText(latest, current);
  const TextStyle labelStyle = themeForPainting(context).text.bodyMedium;
  QCoro::Task<std::optional<bool>> shown =
      showDialogRoute<bool>(context, [text, ticked, labelStyle, downloadPage](DialogCloser<bool> closer) -> QWidget* {
        QvDialogSpec spec;
        spec.title = QStringLiteral("Update available");
        spec.content = dialogBody(text, ticked, labelStyle);
        spec.confirmLabel = QStringLiteral("Download");
        spec.confirmKey = DialogConfirmKey::enter;
        spec.cancelLabel = QStringLiteral("Later");
        spec.cancelShortcut = QStringLiteral("Esc");
        spec.onCancel = [closer] { closer.close(false); };
        spec.width = QvDialogWidth::form;
        spec.titleSize = QvDialogTitleSize::standard;
        // The same late filling as for the checkbox row: the actions go into the spec before the
        // dialog exists, and read this pointer when they are triggered.
        auto dialog = std::make_shared<QPointer<QWidget>>();
        const auto downloadAction = [dialog, closer, downloadPage] {
          runDetached(QStringLiteral("Opening the download page"), download(*dialog, closer, downloadPage));
        };
        spec.onConfirm = downloadAction;
        spec.onKeyboardConfirm = downloadAction;
        auto* view = new QvDialog(std::move(spec));
        view->setObjectName(QStringLiteral("update-available-dialog"));
        *dialog = view;
        return view;
      });
  co_await std::move(shown);
  UpdateCheckController& updates = UpdateCheckController::instance();
  // The dialog's own result is dropped, as only the tick decides: "Later" with the box ticked is a
  // dismissal, "Download" without it is not.
  if (*ticked) {
    QCoro::Task<> dismissing = updates.dismiss(current, settings);
    co_await std::move(dismissing);
  } else {
    updates.markDialogShown();
  }
}

UpdateIndicatorIcon::UpdateIndicatorIcon(QString downloadPage, QWidget* parent)
    : QWidget(parent), downloadPage_(std::move(downloadPage)) {
  auto* fill = new QHBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  // The signal reports changes only, so the first state is fetched by the direct call below.
  connect(&UpdateCheckController::instance(), &UpdateCheckController::changed, this, &UpdateIndicatorIcon::rebuild);
  rebuild();
}

void UpdateIndicatorIcon::rebuild() {
  const std::optional<QString>& latest = UpdateCheckController::instance().latestVersion();
  const QString wanted = latest ? QStringLiteral("Update available - v") + *latest : QString();
  // The accessible name serves as the record of the version on show. An unchanged version keeps
  // its button, and with it any hover or focus state.
  if (button_ && button_->accessibleName() == wanted) return;
  // Deleting the button also takes it out of the layout and clears the QPointer, so button() is
  // null on the early return below.
  delete button_;
  if (!latest) {
    hide();
    return;
  }
  auto* button = new UpdateIndicatorButton(*latest, this);
  button_ = button;
  layout()->addWidget(button);
  connect(button, &QAbstractButton::clicked, this, [this] {
    // Without a page of its own it takes the scope's at the click: it may be
    // made before it reaches the root view.
    const QString page = downloadPage_.isEmpty() ? updateDownloadPageOf(this) : downloadPage_;
    runDetached(this, QStringLiteral("Opening the download page"), openPage(this, page));
  });
  show();
}

UpdateDownloadPageScope::UpdateDownloadPageScope(QString page, QWidget* host) : Scope(host), page_(std::move(page)) {}

QString updateDownloadPageOf(const QWidget* view) {
  const auto* scope = scopeOf<UpdateDownloadPageScope>(view);
  return scope ? scope->page() : QString();
}

}  // namespace qv
