#include "ui/settings_dialog/settings_dialog.h"

#include "ui/dialog_route.h"
#include "ui/qv_dialog.h"

#include <QVBoxLayout>

namespace qv {

QString settingsTabLabel(SettingsTab tab) {
  switch (tab) {
    case SettingsTab::appearance: return QStringLiteral("Appearance");
    case SettingsTab::chords: return QStringLiteral("Chords");
    case SettingsTab::metronome: return QStringLiteral("Metronome");
    case SettingsTab::about: return QStringLiteral("About");
  }
  return {};
}

QCoro::Task<> showSettingsDialog(QWidget* context, std::shared_ptr<const SettingsRepository> settings,
                                 SettingsTab initialTab) {
  Q_UNUSED(settings);
  Q_UNUSED(initialTab);
  QCoro::Task<std::optional<bool>> shown = showDialogRoute<bool>(context, [](DialogCloser<bool> closer) -> QWidget* {
    QvDialogSpec spec;
    spec.title = QStringLiteral("Settings");
    spec.content = new QWidget;
    spec.onCancel = [closer] { closer.dismiss(); };
    spec.cancelLabel = QStringLiteral("Close");
    spec.width = QvDialogWidth::wide;
    spec.maxWidth = 560;
    spec.fullScreenOnNarrow = true;
    spec.hideTitle = true;
    spec.flushContent = true;
    spec.showActions = false;
    auto* view = new QvDialog(std::move(spec));
    view->setObjectName(QStringLiteral("settings-dialog"));
    return view;
  });
  co_await std::move(shown);
}

}  // namespace qv
