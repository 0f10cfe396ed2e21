/*
 * Builds the two views of a first run: a dialog that waits for a preparation task, and a card of
 * three rows for an empty song list. In the dialog, the spec, the start callback and the closing
 * coroutine share one WelcomeState: start sets its flag, swaps the button face for a spinner and
 * launches prepareThenClose, which closes the route. In the card, a click and the list's open key
 * both go through runRow to activate. The exploring_ flag reaches the screen through rebuildRows,
 * so it must be set before the rows are rebuilt.
 */
#include "ui/onboarding/first_run_welcome.h"

#include "core/background_task.h"
#include "core/errors.h"
#include "core/log.h"
#include "keyboard/key_texts.h"
#include "keyboard/keyboard_hints.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "ui/dialog_route.h"
#include "ui/foundation/plain_text.h"
#include "ui/keyboard/key_caps.h"
#include "ui/library/library_row_highlight.h"
#include "ui/lists/focus_node.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/qv_dialog.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/brand_wordmark.h"
#include "ui/widgets/busy_indicator.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/text_look.h"
#include "ui/widgets/view_assets.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtMath>
#include <array>

namespace qv {
namespace {

// Side of the brand icon and of the spinner that replaces it, so both take the same room in the
// button.
constexpr int kBrandIconSide = 20;
constexpr int kFacePadding = 24;
constexpr int kFaceVerticalPadding = 8;
constexpr int kWelcomeCardMaxWidth = 440;
constexpr int kDoorwayIconSize = 22;

// ---- the welcome dialog ----

// The confirm face: the dark brand icon (not announced), a 6 gap and the
// label on one line, cut with an ellipsis when too narrow.
class StartTourFace final : public QWidget {
 public:
  // Lets mouse events pass through, so a press on the face reaches the button that holds it.
  explicit StartTourFace(QWidget* parent = nullptr) : QWidget(parent), icon_(kBrandIconDarkAsset) {
    setObjectName(QStringLiteral("first-run-start-face"));
    setAccessibleName(label());
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

  static QString label() { return QStringLiteral("Start the tour"); }

  // The button sizes itself from its face: the icon, the label and the
  // filled button's padding of 24 on each side.
  QSize sizeHint() const override {
    const QFontMetricsF metrics(font());
    // With a label 90.3 wide the advance is rounded up to 91, and the width becomes 48 + 20 + 6 +
    // 91 = 165. Rounding down would leave the label a little short of room. The height is the
    // taller of icon and text line plus 16, so 36 for a line of up to 20.
    return QSize(2 * kFacePadding + kBrandIconSide + 6 + qCeil(metrics.horizontalAdvance(label())),
                 std::max(kBrandIconSide, qCeil(metrics.height())) + 2 * kFaceVerticalPadding);
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect inner = rect().adjusted(kFacePadding, 0, -kFacePadding, 0);
    // Dividing by 2.0 keeps the half pixel: a height of 36 puts the icon at 8, a height of 37 at
    // 8.5.
    const QRectF icon(inner.x(), (height() - kBrandIconSide) / 2.0, kBrandIconSide, kBrandIconSide);
    painter.drawPixmap(icon, icon_, QRectF(icon_.rect()));
    // At a width of 165 the inner rectangle is 117 wide and the text gets 91 of it, starting at x
    // = 50. Below 74 the difference would turn negative, so it is held at 0.
    const QRect text(inner.x() + kBrandIconSide + 6, 0, std::max(inner.width() - kBrandIconSide - 6, 0), height());
    painter.setPen(themeForPainting(this).scheme.onPrimary);
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     QFontMetrics(font()).elidedText(label(), Qt::ElideRight, text.width()));
  }

 private:
  QPixmap icon_;
};

// The content has no parent when it is styled, so the theme is looked up from `context` instead of
// from the new widget.
QWidget* welcomeContent(QWidget* context) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* wordmark = new BrandWordmark(kWordmarkMaxWidth, content);
  column->addWidget(wordmark, 0, Qt::AlignHCenter);
  column->addSpacing(12);
  QLabel* text = plainLabel(QStringLiteral("We set up a sample band so you can look around."), content);
  text->setObjectName(QStringLiteral("first-run-welcome-text"));
  text->setAlignment(Qt::AlignHCenter);
  text->setWordWrap(true);
  applyTextStyle(text, themeForPainting(context).text.bodyMedium);
  column->addWidget(text);
  return content;
}

// Shared by the spec callbacks, the route builder and prepareThenClose. `starting` goes from false
// to true once and is not reset, which limits a dialog to one preparation.
struct WelcomeState {
  bool starting = false;
  // Turns null by itself when the dialog is destroyed, which the code after the wait relies on.
  QPointer<QvDialog> dialog;
  // Empty until the route builder runs, because the state is created before a closer exists.
  std::optional<DialogCloser<bool>> closer;
  FirstRunPreparation preparation;
  // Held by the state itself, so it must not capture the state strongly: the two would keep each
  // other alive.
  std::function<void()> start;
};

// Called twice in a dialog's life: first with the content and `starting` false, then from start
// with null content and `starting` true. The flag decides the confirm callback and the button's
// child, so it has to be set before the second call.
QvDialogSpec welcomeSpec(const std::shared_ptr<WelcomeState>& state, QWidget* content) {
  QvDialogSpec spec;
  spec.title = QStringLiteral("Welcome to Quorvella");
  spec.content = content;
  // Cancelling runs start too, so Escape leads into the preparation rather than past it. It stays
  // set while starting, when start returns at once.
  spec.onCancel = state->start;
  if (!state->starting) spec.onConfirm = state->start;
  spec.confirmLabel = StartTourFace::label();
  if (state->starting) {
    const QColor onPrimary = state->dialog ? themeForPainting(state->dialog).scheme.onPrimary : QColor(Qt::white);
    // The spinner inside the button's padding, as the face had it.
    auto* box = new QWidget;
    auto* centre = new QHBoxLayout(box);
    // Uses the same padding constants as StartTourFace, so the button's height does not jump at
    // the swap as long as the text line is no taller than 20.
    centre->setContentsMargins(kFacePadding, kFaceVerticalPadding, kFacePadding, kFaceVerticalPadding);
    centre->addWidget(new BusyIndicator(kBrandIconSide, 2, onPrimary), 0, Qt::AlignCenter);
    spec.confirmChild = box;
  } else {
    spec.confirmChild = new StartTourFace;
  }
  spec.confirmKey = DialogConfirmKey::enter;
  spec.actionsAlignment = DialogActionsAlignment::center;
  spec.showCancel = false;
  spec.width = QvDialogWidth::form;
  spec.titleSize = QvDialogTitleSize::standard;
  return spec;
}

// Takes the shared pointer by value: the coroutine frame then keeps the state, and the preparation
// function inside it, alive across the wait. start itself holds only a weak pointer.
QCoro::Task<> prepareThenClose(std::shared_ptr<WelcomeState> state) {
  try {
    // The call stands inside the try as well as the wait, so a preparation that throws before it
    // returns a task is caught too. An empty function ends here the same way, with
    // std::bad_function_call.
    QCoro::Task<> preparing = state->preparation();
    co_await std::move(preparing);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    debugLog(QStringLiteral("First-run Tour seed failed: ") + describeException(error) + QLatin1Char('\n') +
             stackTextOf(error));
  }
  // Reached after success and after failure alike, since the catch block does not rethrow. The
  // dialog may have gone during the wait, so it is checked again here and not before.
  if (state->dialog && state->closer) state->closer->close(true);
}

// ---- the welcome card ----

struct Doorway {
  ViewIcon icon;
  QString title;
  QString subtitle;
  QStringList keys;
};

// The order is a contract: activate tests for rows 0 and 2, and buildRow puts the spinner on row
// 1. Moving an entry here means changing both. The list is built on the first call and shared from
// then on.
const std::array<Doorway, 3>& doorways() {
  static const std::array<Doorway, 3> rows{{
      {ViewIcon::libraryAddOutlined,
       QStringLiteral("Start your songbook"),
       QStringLiteral("Create or import your first song"),
       {primaryCombo(QStringLiteral("N")), primaryCombo(QStringLiteral("I"))}},
      {ViewIcon::autoAwesomeOutlined,
       QStringLiteral("Explore the sample songs"),
       QStringLiteral("6 ready-to-play charts"),
       {}},
      {ViewIcon::groupsOutlined,
       QStringLiteral("Open Band Hub"),
       QStringLiteral("Back up your songbook, sync your devices, share it with your band."),
       {primaryCombo(QStringLiteral("B"))}},
  }};
  return rows;
}

// Falls back to the plain surface text colour when the scheme sets no variant, as an invalid
// QColor would carry no usable colour into the text style.
QColor variantText(const ColorScheme& scheme) {
  return scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface;
}

// One doorway: icon (or spinner), title over subtitle, the key caps; a
// click runs it.
class DoorwayRow final : public QWidget {
 public:
  // Nests the body inside the highlight, which paints behind and in front of it; the icon, texts
  // and key caps all live in the body. `run` is stored and called on a click only, while the
  // keyboard path goes through the navigator.
  DoorwayRow(const Doorway& doorway, std::function<void()> run, QWidget* parent = nullptr)
      : QWidget(parent), run_(std::move(run)) {
    setObjectName(QStringLiteral("welcome-doorway"));
    setCursor(Qt::PointingHandCursor);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(0);
    highlight_ = new LibraryRowHighlight(false, body, this);
    outer->addWidget(highlight_);
    iconSlot_ = new QWidget(body);
    // The fixed size holds the texts in place while the icon and the spinner take turns in the
    // slot.
    iconSlot_->setFixedSize(kDoorwayIconSize, kDoorwayIconSize);
    auto* iconFill = new QVBoxLayout(iconSlot_);
    iconFill->setContentsMargins(0, 0, 0, 0);
    icon_ = new IconView(doorway.icon, kDoorwayIconSize, std::nullopt, iconSlot_);
    icon_->setObjectName(QStringLiteral("welcome-doorway-icon"));
    iconFill->addWidget(icon_);
    row->addWidget(iconSlot_, 0, Qt::AlignVCenter);
    row->addSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    title_ = plainLabel(doorway.title, body);
    title_->setObjectName(QStringLiteral("welcome-doorway-title"));
    subtitle_ = plainLabel(doorway.subtitle, body);
    subtitle_->setObjectName(QStringLiteral("welcome-doorway-subtitle"));
    subtitle_->setWordWrap(true);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    // A doorway without keys gets no caps widget at all, so its texts may use the full remaining
    // width.
    if (!doorway.keys.isEmpty()) {
      auto* caps = new QWidget(body);
      caps->setObjectName(QStringLiteral("welcome-doorway-keys"));
      auto* capsRow = new QHBoxLayout(caps);
      capsRow->setContentsMargins(8, 0, 0, 0);
      capsRow->setSpacing(8);
      for (const QString& key : doorway.keys) capsRow->addWidget(new KeyCapsLabel(key, false, caps));
      row->addWidget(caps, 0, Qt::AlignVCenter);
      // Hides the whole caps widget, not the single labels, so its left margin of 8 disappears
      // with it.
      new KeyboardHintsBuilder(caps, [caps](bool hintsOff) { caps->setVisible(!hintsOff); });
    }
    setShortcutTooltip(this, ShortcutTooltipSpec{doorway.title, doorway.keys.join(QStringLiteral(" / ")), true});
    restyle();
    // Also while no theme stands above yet: placed later, it takes the
    // theme of its place.
    onScopeChainChange(this, [this] { restyle(); });
  }

  void setHighlighted(bool highlighted) { highlight_->setHighlighted(highlighted); }
  LibraryRowHighlight* highlight() const { return highlight_; }

  // buildRow calls this on every pass, so a repeated value must do nothing; otherwise each rebuild
  // would add another spinner to the slot.
  void setBusy(bool busy) {
    if (busy == static_cast<bool>(spinner_)) return;
    if (busy) {
      // A hidden widget takes no space in a layout, which leaves the whole slot to the spinner.
      icon_->hide();
      spinner_ = new BusyIndicator(kDoorwayIconSize, 2, themeForPainting(this).scheme.primary, iconSlot_);
      iconSlot_->layout()->addWidget(spinner_);
    } else {
      // Deleting the spinner also clears the QPointer, so the next call sees the row as idle.
      delete spinner_;
      icon_->show();
    }
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Releasing outside the row cancels the click, as with an ordinary button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
      event->accept();
      run_();
      return;
    }
    QWidget::mouseReleaseEvent(event);
  }
  // QWidget ignores a press by default and would pass it to the parent. Accepting it makes this
  // row the one that receives the matching release.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  // A new theme (or a new place under another) restyles the texts and the
  // icon, which keep their colours of their own.
  bool event(QEvent* event) override {
    if (event->type() == ScopeChangeEvent::type()) restyle();
    return QWidget::event(event);
  }

 private:
  void restyle() {
    const AppTheme& theme = themeForPainting(this);
    icon_->setColor(theme.scheme.primary);
    applyTextStyle(title_, theme.text.titleSmall);
    applyTextStyle(subtitle_, theme.text.bodySmall.withColor(variantText(theme.scheme)));
  }

  std::function<void()> run_;
  LibraryRowHighlight* highlight_;
  QLabel* title_;
  QLabel* subtitle_;
  QWidget* iconSlot_;
  IconView* icon_;
  // Doubles as the busy flag: the row is busy exactly while this is not null.
  QPointer<BusyIndicator> spinner_;
};

QLabel* centredNote(const QString& text, QWidget* parent) {
  QLabel* label = plainLabel(text, parent);
  label->setAlignment(Qt::AlignHCenter);
  label->setWordWrap(true);
  return label;
}

}  // namespace

QCoro::Task<> showFirstRunWelcomeDialog(QWidget* context, FirstRunPreparation preparation) {
  auto state = std::make_shared<WelcomeState>();
  state->preparation = std::move(preparation);
  const std::weak_ptr<WelcomeState> weak = state;
  // A weak capture, because this function is stored in the state it refers to. The coroutine frame
  // and the route builder hold the strong references. Once the state is gone, or after the first
  // press, a call does nothing.
  state->start = [weak] {
    const std::shared_ptr<WelcomeState> held = weak.lock();
    if (!held || held->starting) return;
    // Must come before welcomeSpec, which reads the flag to choose the spinner and to leave out
    // the confirm callback.
    held->starting = true;
    if (held->dialog) held->dialog->setSpec(welcomeSpec(held, nullptr));
    // Runs detached because start is a plain callback and cannot wait. `held` is copied into the
    // coroutine, so the state outlasts this call.
    runDetached(held->dialog, QStringLiteral("First-run welcome"), prepareThenClose(held));
  };
  DialogRouteOptions options;
  options.barrierDismissible = false;
  QCoro::Task<std::optional<bool>> shown = showDialogRoute<bool>(
      context,
      [state, context](DialogCloser<bool> closer) -> QWidget* {
        // The builder fills in the closer and the dialog pointer that start and prepareThenClose
        // need later.
        state->closer = closer;
        auto* dialog = new QvDialog(welcomeSpec(state, welcomeContent(context)));
        dialog->setObjectName(QStringLiteral("first-run-welcome-dialog"));
        state->dialog = dialog;
        return dialog;
      },
      std::move(options));
  // The route's result is dropped: the caller learns that the dialog has closed, not how.
  co_await std::move(shown);
}

FirstRunRevealGate::FirstRunRevealGate(QWidget* host, std::function<void(int songCount)> onLibraryRendered)
    : Scope(host), onLibraryRendered_(std::move(onLibraryRendered)) {}

void FirstRunRevealGate::markLibraryRendered(const QWidget* context, int songCount) {
  FirstRunRevealGate* gate = scopeOf<FirstRunRevealGate>(context);
  // An empty callback is skipped like a missing gate, so a host may leave it unset.
  if (gate && gate->onLibraryRendered_) gate->onLibraryRendered_(songCount);
}

// The labels, the glyph and the navigator are created first, since restyle and rebuildRows at the
// end use them without null checks.
EmptyBandWelcomeCard::EmptyBandWelcomeCard(FocusNode* listFocusNode, EmptyBandWelcomeCardActions actions,
                                           QWidget* parent)
    : QWidget(parent), listFocusNode_(listFocusNode), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("empty-band-welcome-card"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  // The page follows the viewport's width and the notes wrap, so only vertical scrolling is
  // needed.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  outer->addWidget(scroll);
  auto* page = new QWidget;
  auto* centre = new QHBoxLayout(page);
  centre->setContentsMargins(0, 24, 0, 24);
  auto* column = new QWidget(page);
  column->setObjectName(QStringLiteral("welcome-card-column"));
  column->setMaximumWidth(kWelcomeCardMaxWidth);
  centre->addStretch(1);
  // The stretch of 100 against 1 and 1 gives the column nearly all of a narrow page. On a wide one
  // it stops at its maximum of 440 and the rest is split evenly: a page of 1000 leaves about 280
  // on each side.
  centre->addWidget(column, 100);
  centre->addStretch(1);
  auto* items = new QVBoxLayout(column);
  items->setContentsMargins(0, 0, 0, 0);
  items->setSpacing(0);
  sparkle_ = new IconView(ViewIcon::autoAwesome, 32, std::nullopt, column);
  sparkle_->setObjectName(QStringLiteral("welcome-card-sparkle"));
  items->addWidget(sparkle_, 0, Qt::AlignHCenter);
  items->addSpacing(10);
  title_ = centredNote(QStringLiteral("Your songbook starts here"), column);
  title_->setObjectName(QStringLiteral("welcome-card-title"));
  items->addWidget(title_);
  items->addSpacing(6);
  tagline_ = centredNote(QStringLiteral("Offline-first. On this device. Yours forever."), column);
  tagline_->setObjectName(QStringLiteral("welcome-card-tagline"));
  items->addWidget(tagline_);
  items->addSpacing(20);
  navigator_ = new KeyboardListNavigatorState(column);
  navigator_->setObjectName(QStringLiteral("welcome-card-doorways"));
  items->addWidget(navigator_);
  items->addSpacing(16);
  import_ = centredNote(QString(), column);
  import_->setObjectName(QStringLiteral("welcome-card-import"));
  QLabel* import = import_;
  // The label starts empty and gets its text here. The flag is ignored because withKeyHint puts
  // the sentence together anew on each call.
  new KeyboardHintsBuilder(import, [import](bool) {
    import->setText(
        withKeyHint(QStringLiteral("OnSong and SongbookPro files import as-is"), primaryCombo(QStringLiteral("I"))) +
        QLatin1Char('.'));
  });
  items->addWidget(import_);
  items->addSpacing(4);
  tip_ = centredNote(QStringLiteral("Tip: paste any chart from Ultimate Guitar or Genius into a new song - "
                                    "Quorvella converts it automatically."),
                     column);
  tip_->setObjectName(QStringLiteral("welcome-card-tip"));
  items->addWidget(tip_);
  // Takes up the spare height, so the items stay together at the top of a tall page.
  items->addStretch(1);
  scroll->setWidget(page);
  // setWidget turns the fill on; the card shows whatever it is placed on.
  page->setAutoFillBackground(false);
  restyle();
  // Also while no theme stands above yet: placed later, it takes the theme
  // of its place.
  onScopeChainChange(this, [this] { restyle(); });
  rebuildRows();
}

bool EmptyBandWelcomeCard::event(QEvent* event) {
  if (event->type() == ScopeChangeEvent::type()) restyle();
  return QWidget::event(event);
}

void EmptyBandWelcomeCard::restyle() {
  const AppTheme& theme = themeForPainting(this);
  QColor sparkleColor = theme.accent();
  sparkleColor.setAlphaF(0.7);
  sparkle_->setColor(sparkleColor);
  applyTextStyle(title_, theme.text.titleMedium);
  const TextStyle note = theme.text.bodySmall.withColor(variantText(theme.scheme));
  applyTextStyle(tagline_, note);
  QColor faded = note.color;
  // Scales the alpha instead of setting it, so a colour that is already translucent stays fainter
  // than the tagline: 1.0 becomes 0.85, and 0.6 becomes 0.51.
  faded.setAlphaF(faded.alphaF() * 0.85);
  applyTextStyle(import_, note.withColor(faded));
  applyTextStyle(tip_, note.withColor(faded));
}

// Hands the navigator a fresh set of parameters. Besides the first build, activate calls this
// after each change of exploring_, as the rows read that flag only in buildRow.
void EmptyBandWelcomeCard::rebuildRows() {
  KeyboardListNavigator params;
  params.itemCount = static_cast<int>(doorways().size());
  params.itemBuilder = [this](QWidget* existing, int index, bool highlighted) {
    return buildRow(existing, index, highlighted);
  };
  params.onOpen = [this](int index) { runRow(index); };
  params.focusNode = listFocusNode_;
  // The list takes its full height and does not scroll, because the card's own scroll area already
  // does.
  params.shrinkWrap = true;
  params.scrollable = false;
  navigator_->setNavigator(std::move(params));
}

// A reused row gets only its highlight and busy state updated. Its doorway and click index are
// those it was created with, so `existing` has to be a row made for the same index.
QWidget* EmptyBandWelcomeCard::buildRow(QWidget* existing, int index, bool highlighted) {
  auto* row = dynamic_cast<DoorwayRow*>(existing);
  if (!row)
    row = new DoorwayRow(
        doorways()[static_cast<size_t>(index)], [this, index] { runRow(index); }, this);
  row->setHighlighted(highlighted);
  row->setBusy(index == 1 && exploring_);
  return row;
}

// The common end of click and keyboard. `row` must be 0 to 2, since the array access is unchecked.
// The doorway's title serves as the name of the detached task.
void EmptyBandWelcomeCard::runRow(int row) {
  runDetached(this, doorways()[static_cast<size_t>(row)].title, activate(row));
}

QCoro::Task<> EmptyBandWelcomeCard::activate(int row) {
  if (row == 0) {
    if (actions_.onAddSong) actions_.onAddSong();
    co_return;
  }
  if (row == 2) {
    if (actions_.onOpenBandHub) actions_.onOpenBandHub();
    co_return;
  }
  // Reached by row 1. A second run while the first is still going ends here, as does a missing
  // action, before any state changes.
  if (exploring_ || !actions_.onExploreSamples) co_return;
  exploring_ = true;
  rebuildRows();
  // Set up before the wait, so that afterwards it can tell whether the card still exists.
  const StillThere guard(this);
  std::exception_ptr failure;
  try {
    // A copy: adding the samples may replace this card, and the action's
    // captures must outlive it while it runs.
    const auto action = actions_.onExploreSamples;
    QCoro::Task<> exploring = action();
    co_await std::move(exploring);
  } catch (...) {
    // Kept for later instead of leaving at once, so a failed run also clears the flag and removes
    // the spinner.
    failure = std::current_exception();
  }
  // Members may be touched only while the card exists; the stored failure is a local and is
  // rethrown either way.
  if (guard) {
    exploring_ = false;
    rebuildRows();
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace qv
