/*
 * Runs the settings dialog as a single layer that owns the keys, while its rows are plain models
 * made afresh from the current settings. Signals, focus moves and highlight moves go through
 * scheduleRefresh, which queues one refresh; that asks rowsFor for the models of every tab and
 * updates the existing views or rebuilds a page whose rows differ. The keys share focusedRow_ (-1
 * is the tab bar), highlighted_ and lineLayout_, and setFocusedRow clears the last two. No row is
 * made before the first showEvent sets placed_, since the window's scopes are out of reach until
 * then.
 */
#include "ui/settings_dialog/settings_dialog.h"

#include "analytics/desktop_reporting.h"
#include "analytics/reports_preference.h"
#include "analytics/reports_switch.h"
#include "core/background_task.h"
#include "core/error_hooks.h"
#include "core/errors.h"
#include "keyboard/action.h"
#include "keyboard/chart_scroll_keys.h"
#include "keyboard/keyboard_hints.h"
#include "metronome/metronome_click_preview.h"
#include "settings/metronome_settings_controller.h"
#include "settings/theme_mode_controller.h"
#include "ui/dialog_route.h"
#include "ui/dialog_tab_bar.h"
#include "ui/foundation/after_first_frame.h"
#include "ui/foundation/plain_text.h"
#include "ui/foundation/settings_scopes.h"
#include "ui/qv_dialog.h"
#include "ui/setting_choice_row.h"
#include "ui/settings_dialog/about_tab.h"
#include "ui/settings_dialog/appearance_tab.h"
#include "ui/settings_dialog/chords_tab.h"
#include "ui/settings_dialog/instrument_settings_controller.h"
#include "ui/settings_dialog/metronome_tab.h"
#include "ui/settings_dialog/settings_clipboard.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/message_bar_host.h"
#include "ui/widgets/text_look.h"
#include "ui/widgets/theme_watch.h"
#include "ui/widgets/view_assets.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace qv {
namespace {

using settings_dialog_detail::SettingKind;
using settings_dialog_detail::SettingRow;

constexpr qreal kLabelWidth = 96;
constexpr qreal kDisabledOpacity = 0.38;
constexpr int kMaxWidth = 560;
// The chord-help model carries no options, so the wrap of its highlight and the range of its digit
// keys come from this count instead.
constexpr int kInstrumentCount = 7;
constexpr QMargins kPagePadding{10, 10, 10, 16};
constexpr int kRowSpacing = 4;

// Each key is bound to an intent and each intent to an action, in bindKeys. The step between lets
// eventFilter dispatch the two focus intents itself and still run the same actions as the arrows.
constexpr Intent kMetronomeToggleIntent{"SettingsMetronomeToggleIntent"};
constexpr Intent kFocusPreviousIntent{"SettingsFocusPreviousIntent"};
constexpr Intent kFocusNextIntent{"SettingsFocusNextIntent"};
constexpr Intent kHighlightPreviousIntent{"SettingsHighlightPreviousIntent"};
constexpr Intent kHighlightNextIntent{"SettingsHighlightNextIntent"};
constexpr Intent kCommitHighlightedIntent{"SettingsCommitHighlightedIntent"};
// The position is the option index: entry 0 belongs to the key 1 and entry 8 to the key 9.
constexpr std::array<Intent, 9> kSelectOptionIntents = {
    Intent{"SettingsSelectOption1Intent"}, Intent{"SettingsSelectOption2Intent"}, Intent{"SettingsSelectOption3Intent"},
    Intent{"SettingsSelectOption4Intent"}, Intent{"SettingsSelectOption5Intent"}, Intent{"SettingsSelectOption6Intent"},
    Intent{"SettingsSelectOption7Intent"}, Intent{"SettingsSelectOption8Intent"}, Intent{"SettingsSelectOption9Intent"},
};

// The 1-pixel rule between the header, the tab bar and the pages.
class SettingsDivider : public QWidget {
 public:
  explicit SettingsDivider(QWidget* parent) : QWidget(parent) {
    setObjectName(u"settings-divider"_s);
    setFixedHeight(1);
  }

 protected:
  // Looks the colour up at each paint, so the rule holds no colour that could go stale when the
  // theme changes.
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), outlineVariantOf(themeForPainting(this).scheme));
  }
};

// The pages' scroll view: the pages at their natural height for the width.
class PagesScroll : public QScrollArea {
 public:
  explicit PagesScroll(QWidget* parent) : QScrollArea(parent) {
    setObjectName(u"settings-pages-scroll"_s);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // fit() sets the size of the pages; a resizable widget would be sized by the scroll area as
    // well, and the two would compete.
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    // The arrows are the dialog's: a click on a row leaves the focus there.
    setFocusPolicy(Qt::NoFocus);
  }

  // As tall as the pages want, so that a frame that sizes the dialog by its
  // layout (the full-screen form) gives them their room; it shrinks when
  // the window is shorter.
  QSize sizeHint() const override {
    // The hint depends on the viewport's present width, which is held at 1 or more so that the
    // pages are never measured at zero width. As it changes with the rows, refresh calls
    // updateGeometry after a rebuild.
    QWidget* inner = widget();
    const int w = std::max(viewport()->width(), 1);
    return {w, inner ? inner->heightForWidth(w) : 0};
  }
  // Zero lets the layout squeeze the view below the height of the pages, which is when scrolling
  // starts.
  QSize minimumSizeHint() const override { return {0, 0}; }

  // Gives the pages the larger of their own height and the viewport's. Pages of 700 in a viewport
  // of 500 become 700 tall and scroll; pages of 300 become 500 tall and fill it. Must run again
  // whenever the width or the rows change.
  void fit() {
    QWidget* inner = widget();
    if (!inner) return;
    const int w = viewport()->width();
    inner->resize(w, std::max(inner->heightForWidth(w), viewport()->height()));
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QScrollArea::resizeEvent(event);
    fit();
  }
};

// The stacked pages: as tall as the tallest page at a width.
class PagesStack : public QWidget {
 public:
  explicit PagesStack(QWidget* parent = nullptr) : QWidget(parent) { setAutoFillBackground(false); }
  bool hasHeightForWidth() const override { return true; }
  // Measures the hidden pages too, so switching tabs does not change the height of the dialog. The
  // children also include the stacked layout itself, which is no widget and is skipped by the
  // cast.
  int heightForWidth(int width) const override {
    int tallest = 0;
    for (QObject* child : children()) {
      auto* page = qobject_cast<QWidget*>(child);
      if (!page || !page->layout()) continue;
      tallest = std::max(tallest, page->layout()->totalHeightForWidth(width));
    }
    return tallest;
  }
};

QLabel* settingsHeading(const QString& text, QWidget* parent) {
  QLabel* heading = plainLabel(text, parent);
  heading->setObjectName(u"settings-heading"_s);
  const auto apply = [heading](const AppTheme& theme) {
    applyTextStyle(heading,
                   TextStyle{.size = 14, .weight = 700, .lineHeight = 14 * 1.2, .color = theme.scheme.onSurface});
  };
  watchTheme(heading, apply);
  return heading;
}

// A choice row with the dialog's dimming of a disabled row.
class ChoiceRowHost : public QWidget {
 public:
  explicit ChoiceRowHost(SettingChoiceRow* row) : row_(row) {
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(row);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  SettingChoiceRow* row() const { return row_; }
  // Called at every update of the row, so it has to bear repetition: an effect that is already
  // there is kept, not made again.
  void setRowEnabled(bool enabled) {
    // Dimmed and deaf to the pointer while disabled.
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
    if (enabled) {
      // The widget owns its effect, so this also deletes it; the next disabling makes a new one.
      setGraphicsEffect(nullptr);
    } else if (!graphicsEffect()) {
      auto* dim = new QGraphicsOpacityEffect(this);
      dim->setOpacity(kDisabledOpacity);
      setGraphicsEffect(dim);
    }
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return row_->heightForWidth(width); }

 private:
  SettingChoiceRow* row_;
};

// The chord-help row inside its digit keys.
class InstrumentsRowHost : public SettingDigits {
 public:
  InstrumentsRowHost(InstrumentsSettingsRow* row, std::function<void(int)> onToggle)
      : SettingDigits(kInstrumentCount, std::move(onToggle), row), row_(row) {}
  InstrumentsSettingsRow* row() const { return row_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return row_->heightForWidth(width); }

 private:
  InstrumentsSettingsRow* row_;
};

// Changes only the families and leaves the rest of each pill's font as it is. The loop ends at the
// shorter list, so a model without families touches nothing, and an empty entry skips just that
// pill. updateRow calls this after setOptions, so that it meets the pills of the new options.
void applyOptionFamilies(SettingChoiceRow* row, const SettingRow& model) {
  const std::vector<ChoicePill*>& pills = row->pills();
  for (std::size_t i = 0; i < pills.size() && i < model.optionFamilies.size(); ++i) {
    if (model.optionFamilies[i].isEmpty()) continue;
    QFont font = pills[i]->font();
    font.setFamilies(model.optionFamilies[i]);
    pills[i]->setFont(font);
  }
}

// The process's reports switch, or null while reporting is not set up
// (only tests run so).
const ReportsPreference* configuredReports() {
  // Only the StateError of a missing setup becomes null; another exception passes through to the
  // caller.
  try {
    return desktopReporting().reports;
  } catch (const StateError&) {
    return nullptr;
  }
}

// Awaits `task`; what it throws goes to the view error handler, as a
// failure in a view's callback does.
QCoro::Task<> reportingFailure(QCoro::Task<> task) {
  // The task is taken by value, so this coroutine's frame keeps it alive while it is awaited.
  // Since everything thrown is caught here, the outer task ends normally.
  try {
    co_await std::move(task);
  } catch (...) {
    reportViewError({std::current_exception(), {}, u"settings dialog"_s});
  }
}

}  // namespace

QString settingsTabLabel(SettingsTab tab) {
  switch (tab) {
    case SettingsTab::appearance: return u"Appearance"_s;
    case SettingsTab::chords: return u"Chords"_s;
    case SettingsTab::metronome: return u"Metronome"_s;
    case SettingsTab::about: return u"About"_s;
  }
  return {};
}

// The result becomes part of a page's object name, such as settings-tab-metronome, so changing a
// label changes that name too.
QString settingsTabName(SettingsTab tab) { return settingsTabLabel(tab).toLower(); }

// Returned by reference so that the provider can be replaced by assignment. Both the footer and
// the copied support line ask it, which keeps the two in agreement.
BuildInfoEnvProvider& buildInfoEnvProvider() {
  static BuildInfoEnvProvider provider = [] { return buildEnv(); };
  return provider;
}

// Key 12 gives settings-row-12, and a negative key stands for the tab bar. refreshPage stores
// these names in rowKeys_, and rowView finds the widgets by them.
QString settingsRowKeyName(int key) { return key < 0 ? u"settings-tab-bar"_s : u"settings-row-%1"_s.arg(key); }

QCoro::Task<> showSettingsDialog(QWidget* context, std::shared_ptr<const SettingsRepository> settings,
                                 SettingsTab initialTab) {
  std::function<void()> toggle;
  // Without settings the toggle stays empty, and bindKeys then leaves the M key unbound.
  if (settings) toggle = MetronomeSettingsController::of(settings).activeToggle();
  QCoro::Task<std::optional<bool>> shown =
      showDialogRoute<bool>(context, [settings, toggle, initialTab](DialogCloser<bool> closer) -> QWidget* {
        const auto close = [closer] { closer.dismiss(); };
        QvDialogSpec spec;
        spec.title = u"Settings"_s;
        spec.content = new SettingsDialog(settings, toggle, initialTab, close);
        spec.onCancel = close;
        spec.cancelLabel = u"Close"_s;
        spec.cancelShortcut = u"Esc"_s;
        spec.confirmKey = DialogConfirmKey::enter;
        spec.width = QvDialogWidth::wide;
        spec.maxWidth = kMaxWidth;
        // The content scrolls its pages under a header and tab bar that stay put, so the frame is
        // told not to scroll the whole.
        spec.scrollable = false;
        spec.titleSize = QvDialogTitleSize::standard;
        spec.showScrollbar = false;
        spec.fullScreenOnNarrow = true;
        // The content draws its own title and close button; refreshFrame hides them when the
        // frame's full-screen bar shows the title.
        spec.hideTitle = true;
        spec.flushContent = true;
        spec.showActions = false;
        auto* view = new QvDialog(std::move(spec));
        view->setObjectName(u"settings-dialog"_s);
        return view;
      });
  co_await std::move(shown);
}

SettingsDialog::SettingsDialog(std::shared_ptr<const SettingsRepository> settings,
                               std::function<void()> metronomeToggle, SettingsTab initialTab,
                               std::function<void()> onClose, QWidget* parent)
    : ShortcutLayer(parent),
      settings_(std::move(settings)),
      metronomeToggle_(std::move(metronomeToggle)),
      onClose_(std::move(onClose)),
      tab_(static_cast<int>(initialTab)) {
  setObjectName(u"settings-dialog-content"_s);
  setFocusPolicy(Qt::StrongFocus);
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  const auto close = [this] {
    if (onClose_) onClose_();
  };
  header_ = new DialogTabbedHeader(viewIconOf(ViewIcon::settingsOutlined, 22, Qt::black, 2), u"Settings"_s, close,
                                   std::nullopt, column);
  layout->addWidget(header_);
  headerDivider_ = new SettingsDivider(column);
  layout->addWidget(headerDivider_);
  tabHost_ = new QWidget(column);
  auto* tabLayout = new QVBoxLayout(tabHost_);
  tabLayout->setContentsMargins(16, 10, 16, 10);
  layout->addWidget(tabHost_);
  layout->addWidget(new SettingsDivider(column));
  auto* scroll = new PagesScroll(column);
  // refresh casts this member back to PagesScroll with static_cast, so no other kind of scroll
  // area may be stored in it.
  scroll_ = scroll;
  stackHost_ = new PagesStack;
  stack_ = new QStackedLayout(stackHost_);
  // The loop index serves as the enum value, the place in pages_ and the place in the stack, so
  // the values of SettingsTab must run from 0 without gaps. The pages start with a stretch alone;
  // their rows come with the first refresh.
  for (int t = 0; t < kSettingsTabCount; ++t) {
    auto* page = new QWidget;
    page->setObjectName(u"settings-tab-"_s + settingsTabName(static_cast<SettingsTab>(t)));
    auto* rows = new QVBoxLayout(page);
    rows->setContentsMargins(kPagePadding);
    rows->setSpacing(kRowSpacing);
    rows->addStretch(1);
    pages_[static_cast<std::size_t>(t)] = page;
    stack_->addWidget(page);
  }
  scroll_->setWidget(stackHost_);
  // The pages lie on the dialog's surface (the scroll view fills its
  // widget otherwise).
  stackHost_->setAutoFillBackground(false);
  scroll_->setAutoFillBackground(false);
  layout->addWidget(scroll_, 1);
  setChild(column);

  // Both must exist before startListening, which connects to instruments_, starts its loading and
  // sets the visibility of preview_.
  preview_ = new MetronomeClickPreview(this);
  instruments_ = new InstrumentSettingsController(settings_, this);
  bindKeys();
  startListening();
  // The dialog takes Tab and Shift+Tab before Qt's focus chain and the
  // route's Tab cycle see them.
  qApp->installEventFilter(this);
  setFocus(Qt::OtherFocusReason);
}

void SettingsDialog::showEvent(QShowEvent* event) {
  ShortcutLayer::showEvent(event);
  // A dialog that is hidden and shown again gets another show event; a second pass would connect
  // the theme controller twice.
  if (placed_) return;
  // Only now does the dialog stand below the window's scopes.
  placed_ = true;
  if (auto* scope = scopeOf<ThemeModeScope>(this)) {
    connect(&scope->controller(), &SettingNotifier::changed, this, [this] { scheduleRefresh(); });
  }
  // Runs at once instead of being queued, so the rows are there for the first paint. It also
  // clears the pending mark left by the constructor, so a flush still in the queue finds nothing
  // to do.
  refresh();
}

SettingsDialog::~SettingsDialog() {
  // The filter is on the whole application, so it comes off before anything is torn down. The two
  // helpers are children, which Qt deletes only after this body, and are disposed of while the
  // dialog's members still exist.
  qApp->removeEventFilter(this);
  instruments_->dispose();
  preview_->dispose();
}

void SettingsDialog::bindKeys() {
  ShortcutMap keys;
  ActionScope& actions = ActionScope::on(this);
  const auto act = [&actions](Intent intent, std::function<void()> run) {
    actions.setAction(intent, std::make_shared<CallbackAction>(std::move(run)));
  };
  // The action calls metronomeToggle_ without a check, so the binding exists only when there is
  // something to call.
  if (metronomeToggle_) {
    keys.bind({.key = Qt::Key_M}, kMetronomeToggleIntent);
    act(kMetronomeToggleIntent, [this] { metronomeToggle_(); });
  }
  keys.bind({.key = Qt::Key_Up}, kFocusPreviousIntent);
  keys.bind({.key = Qt::Key_Down}, kFocusNextIntent);
  keys.bind({.key = Qt::Key_Tab}, kFocusNextIntent);
  // Qt reports Shift+Tab as the key Backtab with the shift modifier still set, so the binding
  // needs both.
  keys.bind({.key = Qt::Key_Backtab, .shift = true}, kFocusPreviousIntent);
  keys.bind({.key = Qt::Key_Left}, kHighlightPreviousIntent);
  keys.bind({.key = Qt::Key_Right}, kHighlightNextIntent);
  keys.bind({.key = Qt::Key_Space}, kCommitHighlightedIntent);
  act(kFocusPreviousIntent, [this] { moveFocus(-1); });
  act(kFocusNextIntent, [this] { moveFocus(1); });
  act(kHighlightPreviousIntent, [this] { moveHighlight(-1); });
  act(kHighlightNextIntent, [this] { moveHighlight(1); });
  act(kCommitHighlightedIntent, [this] { commitHighlighted(); });
  // Qt's digit key codes are consecutive, so i = 0 binds 1 and i = 8 binds 9. All nine are bound
  // whatever has the focus; selectOption drops the ones that do not apply.
  for (int i = 0; i < static_cast<int>(kSelectOptionIntents.size()); ++i) {
    const Intent intent = kSelectOptionIntents[static_cast<std::size_t>(i)];
    keys.bind({.key = static_cast<Qt::Key>(Qt::Key_1 + i)}, intent);
    act(intent, [this, i] { selectOption(i); });
  }
  setBindings(std::move(keys));
}

void SettingsDialog::startListening() {
  runDetached(this, u"Loading the build information"_s, loadBuildInfo());
  connect(&shortcutHintsOff(), &ShortcutHintsSwitch::changed, this, [this] { scheduleRefresh(); });
  // Connected before the loading starts, so that a change signalled during the load is not missed.
  connect(instruments_, &InstrumentSettingsController::changed, this, [this] { scheduleRefresh(); });
  runDetached(instruments_, u"Loading the chord-help instruments"_s, instruments_->load());
  if (settings_) {
    metronome_ = &MetronomeSettingsController::of(settings_);
    connect(metronome_, &SettingNotifier::changed, this, [this] { metronomeChanged(); });
    // The signal only tells of later changes, so the present values are read once by hand.
    metronomeChanged();
  }
  preview_->setVisible(tab_ == static_cast<int>(SettingsTab::metronome));
}

QCoro::Task<> SettingsDialog::loadBuildInfo() {
  // The dialog may be closed while the load is awaited. The guard turns null then, and no member
  // may be touched after the await before it has been checked.
  const QPointer<SettingsDialog> guard(this);
  try {
    QCoro::Task<BuildInfo> loading = BuildInfo::load();
    BuildInfo info = co_await std::move(loading);
    if (!guard) co_return;
    buildInfo_ = std::move(info);
    scheduleRefresh();
  } catch (const std::exception&) {
    // The footer stays in its loading form for the dialog's life.
  }
}

// Copies every value, whichever one changed, so the fields are a consistent snapshot of the
// controller when the rows are next made.
void SettingsDialog::metronomeChanged() {
  if (!metronome_) return;
  countInBars_ = metronome_->countInMeasures();
  clickMode_ = metronome_->clickMode();
  clickSound_ = metronome_->clickSound();
  flash_ = metronome_->flash();
  beatBar_ = metronome_->beatBar();
  scheduleRefresh();
}

// ---- Views --------------------------------------------------------------

void SettingsDialog::scheduleRefresh() {
  // Merges requests: a digit key that moves the highlight and also changes a setting may ask
  // several times within one event, yet a single rebuild follows.
  if (refreshPending_) return;
  refreshPending_ = true;
  // A pill's tap lands here from inside the pill's own event: the views are
  // rebuilt once that has returned.
  QMetaObject::invokeMethod(
      this, [this] { flushRefresh(); }, Qt::QueuedConnection);
}

void SettingsDialog::flushRefresh() {
  // The queued call can arrive after showEvent, a resize or setFocusedRow's callback has already
  // refreshed; then there is nothing left to do.
  if (!refreshPending_) return;
  refresh();
}

void SettingsDialog::refresh() {
  // Cleared before the work, so that a request made during the rebuild queues another one instead
  // of being lost.
  refreshPending_ = false;
  if (!placed_) return;
  runGuarded(u"Settings dialog rebuild"_s, [this] {
    // The order matters: the frame's form decides whether the header shows, and fit() must measure
    // the pages after their rows are in place.
    refreshFrame();
    refreshTabBar();
    // Hidden tabs are refreshed as well, because the height of the stack is that of its tallest
    // page.
    for (int t = 0; t < kSettingsTabCount; ++t) refreshPage(t);
    stack_->setCurrentIndex(tab_);
    static_cast<PagesScroll*>(scroll_)->fit();
    scroll_->updateGeometry();
    updateGeometry();
  });
}

void SettingsDialog::refreshFrame() {
  // Full-screen the frame's bar carries the title: no header of our own.
  shownFullScreen_ = QvDialog::showsFullScreen(this);
  header_->setVisible(!shownFullScreen_);
  headerDivider_->setVisible(!shownFullScreen_);
  frameViewport_ = nullptr;
  // The search starts above the dialog, so it cannot find the pages' own scroll view, and it takes
  // the nearest scroll area. Outside full-screen the loop does not run and frameViewport_ stays
  // null, which makes fillFrameViewport lift the fixed height and eventFilter ignore resizes.
  for (QWidget* above = parentWidget(); shownFullScreen_ && above; above = above->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(above)) {
      frameViewport_ = area->viewport();
      break;
    }
  }
  fillFrameViewport();
}

void SettingsDialog::refreshTabBar() {
  // The bar is made anew at each refresh. The old one may be handling the very event that led
  // here, so it is deleted later, and hidden now so that it takes no room in the layout meanwhile.
  if (tabBar_) {
    tabBar_->hide();
    tabBar_->deleteLater();
  }
  QStringList labels;
  for (int t = 0; t < kSettingsTabCount; ++t) labels << settingsTabLabel(static_cast<SettingsTab>(t));
  tabBar_ = new DialogTabBar(
      labels, tab_, [this](int index) { selectTab(index); }, u"Switch tab"_s, u"1-4 or Left/Right"_s, focusedRow_ == -1,
      tabHost_);
  tabBar_->setObjectName(settingsRowKeyName(-1));
  tabHost_->layout()->addWidget(tabBar_);
}

void SettingsDialog::refreshPage(int tab) {
  // Rows read the theme as they are made, before the page takes them.
  const BuildingFor building(this);
  const std::vector<SettingRow> models = rowsFor(tab);
  std::vector<RowView>& views = rowViews_[static_cast<std::size_t>(tab)];
  // Kind and label, compared in order, are the identity of a row. When all match, the widgets are
  // kept and only given new values; a row that appears, goes or is renamed forces a rebuild. The
  // casts in updateRow rely on this check.
  bool same = models.size() == views.size();
  for (std::size_t i = 0; same && i < models.size(); ++i) {
    same = models[i].kind == views[i].kind && models[i].label == views[i].label;
  }
  if (same) {
    for (std::size_t i = 0; i < models.size(); ++i) updateRow(views[i].view, models[i], tab, static_cast<int>(i));
    return;
  }
  // Another set of rows: the page is built again.
  QWidget* page = pages_[static_cast<std::size_t>(tab)];
  auto* layout = static_cast<QVBoxLayout*>(page->layout());
  // takeAt passes the item to the caller, so it is deleted here, while its widget is a separate
  // object and is deleted later. This clears the headings and the stretch too.
  while (layout->count() > 0) {
    QLayoutItem* item = layout->takeAt(0);
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  views.clear();
  for (std::size_t i = 0; i < models.size(); ++i) {
    const SettingRow& model = models[i];
    // Headings go into the layout but not into views, so views[i] still belongs to models[i].
    if (model.kind == SettingKind::reports) layout->addWidget(settingsHeading(u"Privacy"_s, page));
    if (model.kind == SettingKind::version) layout->addWidget(settingsHeading(u"Version"_s, page));
    QWidget* view = buildRow(model, tab, static_cast<int>(i));
    view->setParent(page);
    view->setObjectName(settingsRowKeyName(rowKey(tab, static_cast<int>(i))));
    rowKeys_[rowKey(tab, static_cast<int>(i))] = view->objectName();
    layout->addWidget(view);
    views.push_back({model.kind, model.label, view});
  }
  // The clearing loop took the old stretch as well; without a new one the rows would spread over
  // the page instead of staying at the top.
  layout->addStretch(1);
}

// Where the arrows start and what Space commits: the moved highlight if there is one, otherwise
// the current option. A selectedIndex of -1 counts as option 0.
int SettingsDialog::highlightOrSelected(const SettingRow& row) const {
  return highlighted_.value_or(std::max(0, row.selectedIndex));
}

// Chord-help, stepper and choice rows start empty and are filled by updateRow, so a new view and a
// kept one get their values in the same way. The footer and the reports row take theirs in the
// constructor. Their callbacks keep the index they were built with, which holds because a changed
// set of rows rebuilds the page.
QWidget* SettingsDialog::buildRow(const SettingRow& row, int tab, int index) {
  const bool focused = isRowFocused(tab, index);
  switch (row.kind) {
    case SettingKind::version:
      return new BuildInfoFooter(buildInfo_, buildInfoEnvProvider()(), focused, [this, index] {
        setFocusedRow(index);
        runCopyBuildInfo();
      });
    case SettingKind::reports:
      // Rows of kind reports exist only while the switch does.
      return new ReportsSettingsRow(*configuredReports(), focused, [this, index](bool value) {
        setFocusedRow(index);
        setReports(value);
        // The clicked box would keep Qt's focus and take Space and the
        // arrows, which are the dialog's.
        setFocus(Qt::OtherFocusReason);
      });
    case SettingKind::instruments: {
      auto* view = new InstrumentsSettingsRow({});
      auto* host = new InstrumentsRowHost(view, [this](int i) { toggleInstrumentAt(i); });
      updateRow(host, row, tab, index);
      return host;
    }
    case SettingKind::stepper: {
      auto* view = new StepperSettingsRow({});
      updateRow(view, row, tab, index);
      return view;
    }
    case SettingKind::choice:
      if (row.label == QString::fromUtf16(kThemeRowLabel)) {
        auto* view = new ThemeSettingsRow({});
        updateRow(view, row, tab, index);
        return view;
      }
      auto* host = new ChoiceRowHost(new SettingChoiceRow({}));
      updateRow(host, row, tab, index);
      return host;
  }
  // Reached only by a value outside the enum. refreshPage uses the result without a null check, so
  // a blank widget is returned.
  return new QWidget;
}

// The view must come from buildRow for the same kind and, among choice rows, the same label: the
// static_casts below check nothing.
void SettingsDialog::updateRow(QWidget* view, const SettingRow& row, int tab, int index) {
  const bool focused = isRowFocused(tab, index);
  switch (row.kind) {
    case SettingKind::version: {
      auto* footer = static_cast<BuildInfoFooter*>(view);
      footer->setBuildInfo(buildInfo_);
      footer->setFocusedRow(focused);
      return;
    }
    case SettingKind::reports: static_cast<ReportsSettingsRow*>(view)->setFocusedRow(focused); return;
    case SettingKind::instruments: {
      InstrumentsSettingsRowOptions o;
      o.enabled = instruments_->value();
      o.onToggle = [this](int i) { toggleInstrumentAt(i); };
      o.focused = focused;
      // The highlight belongs to the focused row alone; the other rows get 0.
      o.highlightedIndex = focused ? highlighted_.value_or(0) : 0;
      o.label = row.label;
      static_cast<InstrumentsRowHost*>(view)->row()->setOptions(std::move(o));
      return;
    }
    case SettingKind::stepper: {
      StepperSettingsRowOptions o;
      o.label = row.label;
      o.options = row.options;
      // A value that is not among the options shows as the first one, since the index may be -1.
      o.selectedIndex = std::max(0, row.selectedIndex);
      o.focused = focused;
      // Passed on as it is, without the focus and highlight steps that onSelect adds for choice
      // rows below.
      o.onSelect = row.onSelect;
      static_cast<StepperSettingsRow*>(view)->setOptions(std::move(o));
      return;
    }
    case SettingKind::choice: break;
  }
  // The order is needed: setFocusedRow clears highlighted_, so the tapped option is stored after
  // it. The row's callback is copied into the lambda because the model is gone once the refresh
  // ends.
  const auto onSelect = [this, index, select = row.onSelect](int option) {
    setFocusedRow(index);
    highlighted_ = option;
    select(option);
  };
  if (row.label == QString::fromUtf16(kThemeRowLabel)) {
    ThemeSettingsRowOptions o;
    o.selectedIndex = row.selectedIndex;
    o.focused = focused;
    o.onSelect = onSelect;
    if (focused) {
      o.highlightedIndex = highlightOrSelected(row);
      o.onLineCounts = [this, tab, index](const std::vector<int>& counts) {
        // The counts can arrive after the focus has moved on; storing them then would give
        // moveWithinGrid the lines of another row.
        if (!isRowFocused(tab, index)) return;
        lineLayout_ = counts;
      };
      o.revealGeneration = revealGeneration_;
    }
    static_cast<ThemeSettingsRow*>(view)->setOptions(std::move(o));
    return;
  }
  SettingChoiceRowOptions o;
  o.label = row.label;
  o.labelWidth = kLabelWidth;
  o.options = row.options;
  o.selectedIndex = row.selectedIndex;
  if (focused) o.highlightedIndex = highlightOrSelected(row);
  o.focused = focused;
  o.optionStyles = row.optionStyles;
  // Keeps a disabled row from changing its setting even if its callback is reached by a way other
  // than the pointer.
  o.onSelect = [onSelect, enabled = row.enabled](int option) {
    if (enabled) onSelect(option);
  };
  auto* host = static_cast<ChoiceRowHost*>(view);
  host->row()->setOptions(std::move(o));
  applyOptionFamilies(host->row(), row);
  host->setRowEnabled(row.enabled);
}

// Gives null for a key that has not been built yet, so callers must check the result.
QWidget* SettingsDialog::rowView(int key) const {
  if (key < 0) return tabBar_;
  const auto found = rowKeys_.find(key);
  if (found == rowKeys_.end()) return nullptr;
  return findChild<QWidget*>(found->second);
}

// Adds up the same parts the constructor lays out: the lower divider (1), the header with its
// divider, the tab bar with its margins (16 + 16 across, 10 + 10 down) and the pages. With a
// header of 48, a tab bar of 40 and pages of 400 this is 1 + 49 + 60 + 400 = 510, or 461
// full-screen. A change to those margins must be repeated here.
int SettingsDialog::heightForWidth(int width) const {
  int height = 1;
  if (!shownFullScreen_) height += header_->sizeHint().height() + 1;
  if (tabBar_) height += tabBar_->heightForWidth(width - 32) + 20;
  return height + stackHost_->heightForWidth(width);
}

void SettingsDialog::fillFrameViewport() {
  // Full-screen the dialog is as tall as the frame's view, down to the
  // window's bottom, and the pages scroll inside it.
  if (shownFullScreen_ && frameViewport_) {
    setFixedHeight(frameViewport_->height());
  } else {
    // setFixedHeight sets both the minimum and the maximum, so both have to be undone when the
    // dialog leaves the full-screen form.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
  }
}

QSize SettingsDialog::sizeHint() const { return {kMaxWidth, heightForWidth(kMaxWidth)}; }

void SettingsDialog::resizeEvent(QResizeEvent* event) {
  ShortcutLayer::resizeEvent(event);
  // Only a switch between the two forms needs a refresh. Once placed, the refresh records the new
  // form, so the resizes it causes end here.
  if (QvDialog::showsFullScreen(this) != shownFullScreen_) refresh();
}

bool SettingsDialog::eventFilter(QObject* watched, QEvent* event) {
  // The viewport must still handle its own resize, hence false.
  if (event->type() == QEvent::Resize && watched == frameViewport_) {
    fillFrameViewport();
    return false;
  }
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) return false;
  // Combinations such as Ctrl+Tab are not the dialog's and go on to their usual receivers.
  if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  // The filter sees the key events of the whole application, including those sent to objects that
  // are not widgets. Only the dialog and the widgets inside it are served here.
  if (!widget || (widget != this && !isAncestorOf(widget))) return false;
  // Covers both ways in which Shift+Tab can arrive: as Backtab, or as Tab with the shift modifier.
  const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
  dispatchIntent(widget, back ? kFocusPreviousIntent : kFocusNextIntent);
  return true;
}

// ---- State --------------------------------------------------------------

std::vector<SettingRow> SettingsDialog::rowsFor(int tab) {
  switch (static_cast<SettingsTab>(tab)) {
    case SettingsTab::appearance: return appearanceRows(this, settings_);
    case SettingsTab::chords: return chordsRows();
    case SettingsTab::metronome: return metronomeRows();
    case SettingsTab::about: return aboutRows();
  }
  return {};
}

// Asks for the rows at the time of the call, so a key acts on the present settings even while a
// refresh is still pending. The tab bar's -1 and an index past the end both give nothing.
std::optional<SettingRow> SettingsDialog::rowAt(int index) {
  if (index < 0) return std::nullopt;
  std::vector<SettingRow> shown = rows();
  if (index >= static_cast<int>(shown.size())) return std::nullopt;
  return shown[static_cast<std::size_t>(index)];
}

void SettingsDialog::setFocusedRow(int index) {
  focusedRow_ = index;
  // Line counts and highlight describe the row that loses the focus; kept, they would steer the
  // arrows in the new one.
  lineLayout_.reset();
  highlighted_.reset();
  ++revealGeneration_;
  scheduleRefresh();
  const QPointer<SettingsDialog> guard(this);
  // The row can be scrolled to only once it has been laid out, so this waits for a frame and first
  // flushes a pending refresh. It reads the focus and tab as they are then, so after two quick
  // moves both callbacks reveal the latest row.
  afterFirstFrame(this, [guard] {
    if (!guard) return;
    guard->flushRefresh();
    if (QWidget* view = guard->rowView(guard->focusedRow_ < 0 ? -1 : rowKey(guard->tab_, guard->focusedRow_))) {
      revealKeepVisible(view);
    }
  });
}

void SettingsDialog::selectTab(int index) {
  // Digits beyond the last tab arrive here from selectOption and are dropped.
  if (index < 0 || index >= kSettingsTabCount) return;
  tab_ = index;
  preview_->setVisible(tab_ == static_cast<int>(SettingsTab::metronome));
  // Puts the focus back on the tab bar, since a row index of the old tab means nothing on the new
  // one, and asks for the refresh that shows the page.
  setFocusedRow(-1);
}

// ---- Keys ---------------------------------------------------------------

void SettingsDialog::moveFocus(int delta) {
  const int n = static_cast<int>(rows().size());
  if (focusedRow_ == -1) {
    if (delta > 0 && n > 0) setFocusedRow(0);
    return;
  }
  // A row whose pills wrap uses up Up and Down first; only at its first or last line does the
  // focus leave it.
  if (moveWithinGrid(delta)) return;
  if (focusedRow_ + delta < 0) {
    setFocusedRow(-1);
    return;
  }
  // Stops at the last row instead of wrapping: with three rows, 2 + 1 is clamped back to 2 and
  // nothing happens.
  const int target = std::clamp(focusedRow_ + delta, 0, std::max(0, n - 1));
  if (target != focusedRow_) setFocusedRow(target);
}

bool SettingsDialog::moveWithinGrid(int delta) {
  if (!lineLayout_ || lineLayout_->size() <= 1) return false;
  const std::optional<SettingRow> row = rowAt(focusedRow_);
  if (!row) return false;
  const int current = highlightOrSelected(*row);
  const std::vector<int>& lines = *lineLayout_;
  int line = -1;
  int start = 0;
  // The step adds the length of line i before i grows; the other way round it would add the next
  // line's length.
  for (int i = 0, before = 0; i < static_cast<int>(lines.size()); before += lines[static_cast<std::size_t>(i)], ++i) {
    if (current < before + lines[static_cast<std::size_t>(i)]) {
      line = i;
      start = before;
      break;
    }
  }
  if (line < 0) return false;
  const int target = line + delta;
  if (target < 0 || target >= static_cast<int>(lines.size())) return false;
  int targetStart = 0;
  for (int i = 0; i < target; ++i) targetStart += lines[static_cast<std::size_t>(i)];
  const int column = std::clamp(current - start, 0, lines[static_cast<std::size_t>(target)] - 1);
  highlighted_ = targetStart + column;
  scheduleRefresh();
  return true;
}

void SettingsDialog::moveHighlight(int delta) {
  if (focusedRow_ == -1) {
    // The count is added first because the remainder of a negative number is negative in C++: with
    // four tabs, Left on tab 0 gives (0 - 1 + 4) % 4 = 3.
    selectTab((tab_ + delta + kSettingsTabCount) % kSettingsTabCount);
    return;
  }
  const std::optional<SettingRow> row = rowAt(focusedRow_);
  if (!row) return;
  switch (row->kind) {
    case SettingKind::instruments:
      highlighted_ = (highlighted_.value_or(0) + delta + kInstrumentCount) % kInstrumentCount;
      scheduleRefresh();
      return;
    case SettingKind::reports:
    case SettingKind::version: return;
    case SettingKind::stepper: {
      // A stepper has no separate highlight: each arrow applies the neighbouring value at once and
      // stops at the ends. From an unknown value, -1, either arrow picks the first option.
      const int next = std::clamp(row->selectedIndex + delta, 0, static_cast<int>(row->options.size()) - 1);
      if (next != row->selectedIndex) row->onSelect(next);
      return;
    }
    case SettingKind::choice: {
      const int n = static_cast<int>(row->options.size());
      // The test for no options also protects the remainder below from a division by zero.
      if (!row->enabled || n == 0) return;
      // Moves the highlight only, wrapping from the last option to the first; the setting changes
      // when Space commits it.
      highlighted_ = (highlightOrSelected(*row) + delta + n) % n;
      scheduleRefresh();
      return;
    }
  }
}

void SettingsDialog::commitHighlighted() {
  const std::optional<SettingRow> row = rowAt(focusedRow_);
  // On the tab bar rowAt gives nothing, so Space does nothing there.
  if (!row || !row->enabled) return;
  switch (row->kind) {
    case SettingKind::version: runCopyBuildInfo(); return;
    case SettingKind::reports: setReports(!configuredReports()->value()); return;
    case SettingKind::instruments: toggleInstrumentAt(highlighted_.value_or(0)); return;
    case SettingKind::choice:
    case SettingKind::stepper: row->onSelect(highlightOrSelected(*row)); return;
  }
}

void SettingsDialog::selectOption(int index) {
  if (focusedRow_ == -1) {
    selectTab(index);
    return;
  }
  const std::optional<SettingRow> row = rowAt(focusedRow_);
  if (!row) return;
  if (row->kind == SettingKind::instruments) {
    // The keys 8 and 9 give the indexes 7 and 8, beyond the seven instruments.
    if (index < kInstrumentCount) toggleInstrumentAt(index);
    return;
  }
  // Digits do nothing on stepper, reports and version rows, nor for an option the row does not
  // have.
  if (row->kind != SettingKind::choice || !row->enabled || index >= static_cast<int>(row->options.size())) return;
  highlighted_ = index;
  scheduleRefresh();
  row->onSelect(index);
}

// ---- Operations of the About tab -------------------------------------------

bool SettingsDialog::hasReportsSwitch() { return configuredReports() != nullptr; }

void SettingsDialog::setReports(bool enabled) {
  // Unlike the other detached tasks here, this one is given no owning object, so the switching is
  // not tied to the dialog.
  runDetached(u"Switching the reports"_s, setReportsCollectionEnabled(enabled));
  scheduleRefresh();
}

void SettingsDialog::runCopyBuildInfo() {
  runDetached(this, u"Copying the version info"_s, reportingFailure(copyBuildInfo()));
}

QCoro::Task<> SettingsDialog::copyBuildInfo() {
  // While the build information is loading, or after its load has failed, there is no line to copy
  // and no message appears.
  if (!buildInfo_) co_return;
  const QString line = buildInfo_->supportLine(buildInfoEnvProvider()());
  const QPointer<SettingsDialog> guard(this);
  QCoro::Task<> writing = settingsClipboardWriter()(line);
  co_await std::move(writing);
  // Reached only when the write succeeded: a failing writer throws at the await, which skips the
  // message and leaves the report to reportingFailure.
  if (!guard) co_return;
  if (MessageBarHost* host = MessageBarHost::of(guard)) host->showMessage(u"Version info copied"_s);
}

}  // namespace qv
