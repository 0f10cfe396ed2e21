#include "screens/setlists/setlist_prompts.h"

#include "menu/text_prompt_dialog.h"

namespace qv {

namespace {

constexpr qsizetype kDuplicateNameKeep = 115;

}  // namespace

QCoro::Task<std::optional<QString>> promptForSetlistName(QWidget* context, QString initialText, QString title,
                                                         QString confirmLabel, bool preselect) {
  TextPromptOptions options;
  options.title = std::move(title);
  options.label = QStringLiteral("Name");
  options.selectAll = preselect && !initialText.isEmpty();
  options.initialValue = std::move(initialText);
  options.confirmLabel = std::move(confirmLabel);
  std::optional<QString> typed = co_await showTextPromptDialog(context, std::move(options));
  co_return typed;
}

QString duplicateSetlistDefaultName(const QString& name) {
  QString kept = name;
  if (kept.size() > kDuplicateNameKeep) {
    qsizetype cut = kDuplicateNameKeep;
    // A high surrogate as the last kept unit would leave half a character.
    if (kept.at(cut - 1).isHighSurrogate()) --cut;
    kept.truncate(cut);
  }
  return kept + QStringLiteral(" copy");
}

}  // namespace qv
