/*
 * Shows the first page of a PDF beside read-only chart text and waits for the user's choice. The
 * page view starts its render when first shown, and renderInto hands the picture back only if the
 * view still exists. The buttons answer through the closer that the dialog route gives to the
 * builder, and the awaited route passes that answer to the caller. After the dialog is built,
 * followTheme swaps in a new spec whenever the icon colour changes.
 */
#include "screens/editor/pdf_convert_dialog.h"

#include "ui/dialog_route.h"
#include "ui/qv_dialog.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/theme_watch.h"
#include "ui/widgets/view_assets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

constexpr qreal kPdfIconSize = 40;
constexpr int kPaneDivider = 16;
// The content takes 60% of the window's height up to the cap below: a 700-pixel window gives 420,
// while a 900-pixel one would give 540 and is held at 460.
constexpr double kContentHeightShare = 0.6;
constexpr int kContentMaxHeight = 460;

// The parameters are values because the coroutine outlives the call that starts it. The shared
// pointer keeps the engine alive for the whole render, even when the view goes first. `take` runs
// only while the view exists, so it may use the view without a check of its own.
QCoro::Task<> renderInto(QPointer<PdfFirstPagePreview> view, std::shared_ptr<PdfEngine> engine, QByteArray bytes,
                         std::function<void(QImage)> take) {
  QImage page;
  QCoro::Task<QImage> rendering = renderPdfFirstPage(*engine, std::move(bytes));
  try {
    page = co_await std::move(rendering);
  } catch (...) {
    // A render that fails shows the icon.
  }
  if (view) take(std::move(page));
}

QIcon keepAsPdfIcon(const QColor& colour) { return viewIconOf(ViewIcon::pictureAsPdf, 18, colour, 2); }

// The frame styles its title and takes its icons when built: a theme
// change builds it again, on the next loop turn (not while the theme's
// change goes through its widgets), with the icon in the new colour.
void followTheme(QvDialog* dialog, QColor shown) {
  // Shared, so that the deferred calls see each other's update: when two theme changes queue up
  // before the loop turns, the second finds its colour already applied and stops.
  auto last = std::make_shared<QColor>(shown);
  watchTheme(dialog, [dialog = QPointer<QvDialog>(dialog), last](const AppTheme&) {
    QTimer::singleShot(0, dialog, [dialog, last] {
      if (!dialog) return;
      const QColor colour = themeForPainting(dialog).scheme.onSurface;
      if (colour == *last) return;
      *last = colour;
      QvDialogSpec spec = dialog->spec();
      // The copied spec goes back without these widget pointers, so this update passes no widget
      // on again and leaves the labels and callbacks as they were.
      spec.content = nullptr;
      spec.footerLeading = nullptr;
      spec.confirmChild = nullptr;
      if (spec.secondaryAction) spec.secondaryAction->icon = keepAsPdfIcon(colour);
      dialog->setSpec(std::move(spec));
    });
  });
}

}  // namespace

PdfFirstPagePreview::PdfFirstPagePreview(std::shared_ptr<PdfEngine> engine, QByteArray bytes, QWidget* parent)
    : QWidget(parent), engine_(std::move(engine)), bytes_(std::move(bytes)) {
  setObjectName(u"pdf-first-page-preview"_s);
}

void PdfFirstPagePreview::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A widget can be shown many times, but the flag is set before the render starts, so one render
  // runs in its lifetime.
  if (started_) return;
  started_ = true;
  QPointer<PdfFirstPagePreview> self(this);
  // The task is not awaited: a QCoro task starts at once and runs on after its Task object is
  // dropped. The callback also runs with a null picture after a failure, so rendered_ becomes true
  // either way.
  renderInto(self, engine_, bytes_, [self](QImage page) {
    self->page_ = std::move(page);
    self->rendered_ = true;
    self->update();
  });
}

void PdfFirstPagePreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!page_.isNull()) {
    // Fits the whole page and centres it: a 600 by 800 page in a 300 by 500 view becomes 300 by
    // 400, with 50 pixels free above and below.
    const QSize fitted = page_.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.drawImage(target, page_);
    return;
  }
  const QIcon icon = viewIconOf(ViewIcon::pictureAsPdf, kPdfIconSize, themeForPainting(this).scheme.onSurfaceVariant,
                                devicePixelRatioF());
  const int side = static_cast<int>(kPdfIconSize);
  icon.paint(&painter, QRect((width() - side) / 2, (height() - side) / 2, side, side));
}

QCoro::Task<std::optional<PdfImportDefault>> askConvertOrKeepPdfDialog(QWidget* context,
                                                                       std::shared_ptr<PdfEngine> engine,
                                                                       QByteArray bytes, QString previewText) {
  // Without a window the cap stands in for the window's height, which gives 60% of 460, so 276
  // pixels.
  const int windowHeight = context && context->window() ? context->window()->height() : kContentMaxHeight;
  const int height = std::min(kContentMaxHeight, static_cast<int>(windowHeight * kContentHeightShare));
  // Read once before the dialog opens, so the first icon and the colour that followTheme compares
  // against are the same.
  const QColor iconColour = context ? themeForPainting(context).scheme.onSurface : QColor(Qt::gray);
  QCoro::Task<std::optional<PdfImportDefault>> asked = showDialogRoute<PdfImportDefault>(
      context, [engine, bytes, previewText, height, iconColour](DialogCloser<PdfImportDefault> closer) -> QWidget* {
        auto* content = new QWidget();
        content->setObjectName(u"pdf-convert-content"_s);
        content->setFixedHeight(height);
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        // Both panes have a stretch of 1, so they share equally the width left over by the divider
        // and its gaps of 8 pixels.
        row->addWidget(new PdfFirstPagePreview(engine, bytes, content), 1);
        row->addSpacing(kPaneDivider / 2);
        auto* divider = new QFrame(content);
        divider->setFrameShape(QFrame::VLine);
        divider->setFrameShadow(QFrame::Plain);
        row->addWidget(divider);
        row->addSpacing(kPaneDivider / 2);
        auto* text = new QPlainTextEdit(content);
        text->setObjectName(u"pdf-convert-preview-text"_s);
        text->setReadOnly(true);
        text->setPlainText(previewText);
        QFont mono(u"JetBrains Mono"_s);
        // Qt takes the first installed family from this list, and the hint asks for fixed pitch if
        // none is there, so the text's columns stay aligned.
        mono.setFamilies({u"JetBrains Mono"_s, u"Consolas"_s, u"Menlo"_s, u"Courier New"_s, u"monospace"_s});
        mono.setStyleHint(QFont::Monospace);
        text->setFont(mono);
        row->addWidget(text, 1);

        QvDialogSpec spec;
        spec.title = u"Convert this PDF?"_s;
        spec.content = content;
        spec.confirmLabel = u"Convert"_s;
        spec.confirmTooltip = u"Convert the text into a chart"_s;
        spec.confirmKey = DialogConfirmKey::enter;
        spec.onConfirm = [closer] { closer.close(PdfImportDefault::convert); };
        // Dismissing carries no value, so the caller can tell a cancelled import from the choice
        // to keep the PDF.
        spec.onCancel = [closer] { closer.dismiss(); };
        spec.secondaryAction = DialogSecondaryAction{.label = u"Keep as PDF"_s,
                                                     .icon = keepAsPdfIcon(iconColour),
                                                     .onPressed = [closer] { closer.close(PdfImportDefault::keepPdf); },
                                                     .tooltip = u"Keep as PDF (stays on this device, won't sync)"_s};
        spec.width = QvDialogWidth::twoPane;
        spec.titleSize = QvDialogTitleSize::standard;
        auto* dialog = new QvDialog(std::move(spec));
        followTheme(dialog, iconColour);
        return dialog;
      });
  std::optional<PdfImportDefault> answer = co_await std::move(asked);
  co_return answer;
}

}  // namespace qv
