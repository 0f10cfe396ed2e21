#include "ui/library/library_tile_grid.h"

#include "ui/foundation/plain_text.h"
#include "ui/foundation/scope.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/library/library_art_size.h"
#include "ui/library/library_pinch.h"
#include "ui/library/row_details.h"
#include "ui/lists/focus_node.h"
#include "ui/search/search_list_picker_dialog.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/text_look.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qv {

namespace {

const char* const kGridFormProperty = "qv-library-grid-form";

}  // namespace

LibraryTileGrid::LibraryTileGrid(LibraryTileGridInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), navigator_(new KeyboardListNavigatorState) {
  setObjectName(QStringLiteral("library-grid"));
  pinch_ = new LibraryArtSizePinchArea(navigator_, width(), nullptr, this);
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(pinch_);
  if (inputs_.navigatorKey) inputs_.navigatorKey->attach(navigator_);
  relayout();
}

void LibraryTileGrid::setInputs(LibraryTileGridInputs inputs) {
  inputs_ = std::move(inputs);
  if (inputs_.navigatorKey) inputs_.navigatorKey->attach(navigator_);
  relayout();
}

void LibraryTileGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

bool LibraryTileGrid::event(QEvent* event) {
  // A new controller (start-up replaced it) or a new place.
  if (event->type() == ScopeChangeEvent::type() || event->type() == QEvent::ParentChange) relayout();
  return QWidget::event(event);
}

void LibraryTileGrid::followController() {
  LibraryArtSizeController* controller = libraryArtSizeOf(this);
  if (controller == followed_) return;
  if (followed_) disconnect(followed_, nullptr, this, nullptr);
  followed_ = controller;
  if (controller) connect(controller, &LibraryArtSizeController::changed, this, [this] { relayout(); });
}

void LibraryTileGrid::relayout() {
  followController();
  const qreal w = width();
  const int step = followed_ ? followed_->effectiveStep(w) : libraryArtDefaultStepFor(w);
  layout_ = libraryGridLayoutFor(step, w, libraryListRowHeight(this), textScaleOf(this));
  pinch_->setStepWidth(w);
  // A widget built for another form (mode or tile width) is built anew.
  form_ = QString::number(static_cast<int>(layout_.mode)) + u'/' + QString::number(layout_.tileWidth);

  KeyboardListNavigator params;
  params.itemCount = inputs_.itemCount;
  params.columnCount = layout_.columns;
  params.itemExtent = layout_.itemHeight;
  params.crossAxisSpacing = layout_.columnGap;
  params.mainAxisSpacing = layout_.rowGap;
  params.padding = QMargins(12, 12, 12, 12);
  params.autofocus = true;
  params.focusNode = inputs_.listFocusNode;
  params.onOpen = inputs_.onOpen;
  params.onDelete = inputs_.onDelete;
  params.itemIdentity = inputs_.identity;
  // The screens' builders keep a view only while it shows the same.
  params.keepRowsAcrossCounts = true;
  params.onDeleteSelected = inputs_.onDeleteSelection;
  if (inputs_.multiSelect || inputs_.onDeleteSelection) params.selection = inputs_.selection;
  params.fastScrollLabels = inputs_.fastScrollLabels;
  const LibraryGridMode mode = layout_.mode;
  const qreal tileWidth = layout_.tileWidth;
  const QString form = form_;
  // A new grid lays out as it is made and placed, before its window's layout
  // gives it a size: items built then would be built for a guessed size and
  // form (before it is placed, without the art size) and released when the
  // size comes. It builds none until it has its size.
  const bool sized = testAttribute(Qt::WA_Resized) || isVisible();
  params.itemBuilder = [this, mode, tileWidth, form, sized](QWidget* existing, int index,
                                                            bool highlighted) -> QWidget* {
    if (!sized) return nullptr;
    if (existing && existing->property(kGridFormProperty).toString() != form) existing = nullptr;
    QWidget* built = nullptr;
    if (mode == LibraryGridMode::tiles && inputs_.tileBuilder)
      built = inputs_.tileBuilder(existing, index, highlighted, tileWidth);
    else if (mode == LibraryGridMode::listRows && inputs_.listRowBuilder)
      built = inputs_.listRowBuilder(existing, index, highlighted);
    else if (mode == LibraryGridMode::compactRows && inputs_.compactRowBuilder)
      built = inputs_.compactRowBuilder(existing, index, highlighted);
    if (built) built->setProperty(kGridFormProperty, form);
    return built;
  };
  if (inputs_.footer) {
    if (!footer_) {
      footer_ = plainLabel(QString());
      footer_->setObjectName(QStringLiteral("library-grid-footer"));
    }
    footer_->setText(*inputs_.footer);
    TextStyle style;
    style.size = 12;
    style.color = themeForPainting(this).scheme.onSurfaceVariant;
    applyTextStyle(footer_, style);
    footer_->setContentsMargins(0, 8, 0, 0);
    params.footer = footer_.data();
  }
  navigator_->setNavigator(std::move(params));
}

}  // namespace qv
