/*
 * Builds the capo help as a column of rich-text labels and shows it as a dialog route.
 * showChartCapoHelp hands the route a build function, which receives the closer, assembles the
 * content and wires cancel to that closer; the coroutine then waits until the route completes. The
 * guide link leaves the dialog's own flow: it calls the given opener, or starts a detached task
 * when there is none.
 */
#include "screens/chart_view/chart_capo_help.h"

#include "core/background_task.h"
#include "ui/dialog_route.h"
#include "ui/open_docs_link.h"
#include "ui/qv_dialog.h"
#include "ui/theme/app_theme.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace qv {
namespace {

constexpr int kCapoHelpBlockGap = 8;

// The format is fixed to rich text, so callers must escape whatever isn't meant as markup.
QLabel* capoHelpLabel(const QString& html, QWidget* parent) {
  auto* label = new QLabel(html, parent);
  label->setTextFormat(Qt::RichText);
  label->setWordWrap(true);
  return label;
}

// Lead word in bold, then its text; both escaped, since keys come from the
// song.
QString capoHelpParagraph(const QString& lead, const QString& text) {
  // Both values go into one arg call, which substitutes in a single pass: a "%2" inside the lead
  // would stay as text.
  return QStringLiteral("<span style=\"font-weight:700\">%1 </span>%2").arg(lead.toHtmlEscaped(), text.toHtmlEscaped());
}

QWidget* capoHelpContent(QWidget* context, const ChartCapoHelpTexts& texts,
                         const std::function<void(QWidget*, QString)>& openDocs) {
  // Without a theme, gray and blue stand in. The colours are written into the style sheet and the
  // HTML here, so later theme changes don't reach these blocks.
  const AppTheme* theme = findThemeOf(context);
  const QColor muted = theme ? theme->scheme.onSurfaceVariant : QColor(Qt::gray);
  const QColor outline = theme ? theme->scheme.outline : QColor(Qt::gray);
  const QColor accent = theme ? theme->accent() : QColor(Qt::blue);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("capo-help"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kCapoHelpBlockGap);

  auto* note = new QFrame(content);
  note->setObjectName(QStringLiteral("capoHelpNote"));
  // The rule names the frame because a bare border would cascade to the labels inside it.
  note->setStyleSheet(
      QStringLiteral("#capoHelpNote { border: 1px solid %1; border-radius: 3px; }").arg(outline.name()));
  auto* noteColumn = new QVBoxLayout(note);
  noteColumn->setContentsMargins(8, 8, 8, 8);
  noteColumn->setSpacing(4);
  noteColumn->addWidget(capoHelpLabel(
      QStringLiteral("<span style=\"font-weight:700\">%1</span>").arg(texts.noteTitle.toHtmlEscaped()), note));
  noteColumn->addWidget(capoHelpLabel(
      QStringLiteral("<span style=\"color:%1\">%2</span>").arg(muted.name(), texts.noteBody.toHtmlEscaped()), note));
  column->addWidget(note);

  column->addWidget(capoHelpLabel(capoHelpParagraph(QStringLiteral("Transpose"), texts.transpose), content));
  column->addWidget(capoHelpLabel(capoHelpParagraph(QStringLiteral("Capo"), texts.capo), content));
  column->addWidget(capoHelpLabel(
      QStringLiteral("<span style=\"color:%1\">%2</span>").arg(muted.name(), texts.instruments.toHtmlEscaped()),
      content));

  // The href is only a token that makes the text activatable; the handler ignores it and uses the
  // fixed guide path.
  auto* link = capoHelpLabel(QStringLiteral("<a href=\"guide\" style=\"color:%1; text-decoration:none\">Keys, capos "
                                            "and chord shapes</a> in the guide")
                                 .arg(accent.name()),
                             content);
  link->setObjectName(QStringLiteral("capoHelpGuideLink"));
  link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  // The label is the connection's context, so the handler goes with it. openDocs is captured by
  // copy, since the reference parameter ends with this function.
  QObject::connect(link, &QLabel::linkActivated, link, [link, openDocs] {
    if (openDocs) {
      openDocs(link, kChartCapoHelpGuidePath);
    } else {
      // The lambda takes the label as a parameter instead of capturing it: parameters are copied
      // into the coroutine frame, while captures would vanish with the temporary closure.
      runDetached(link, QStringLiteral("capo help guide"), [](QWidget* from) -> QCoro::Task<> {
        QCoro::Task<bool> opening = openDocsLink(from, kChartCapoHelpGuidePath);
        co_await std::move(opening);
      }(link));
    }
  });
  column->addWidget(link);
  return content;
}

}  // namespace

QCoro::Task<> showChartCapoHelp(QWidget* context, ChartCapoHelpTexts texts,
                                std::function<void(QWidget* context, QString path)> openDocs) {
  std::function<QWidget*(DialogCloser<bool>)> build = [context, texts, openDocs](DialogCloser<bool> closer) {
    QvDialogSpec spec;
    spec.title = QStringLiteral("Key, transpose and capo");
    spec.content = capoHelpContent(context, texts, openDocs);
    spec.onCancel = [closer] { closer.dismiss(); };
    spec.width = QvDialogWidth::form;
    spec.titleSize = QvDialogTitleSize::standard;
    return static_cast<QWidget*>(new QvDialog(std::move(spec)));
  };
  QCoro::Task<std::optional<bool>> shown = showDialogRoute<bool>(context, std::move(build));
  // The route's bool carries no meaning here, so the result is dropped however the dialog ended.
  co_await std::move(shown);
}

}  // namespace qv
