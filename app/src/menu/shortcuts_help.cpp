/*
 * Builds the keyboard help from registered shortcut rows and shows it as a tabbed dialog.
 * showShortcutsHelp reads the screen's and the universal rows from the registry, has them
 * filtered, grouped and merged into sections, and hands these to a ShortcutsHelpView inside a
 * QvDialog. The view makes one scrolling page per section and binds keys to intents whose actions
 * switch or scroll the page on show. Its constructor and destructor keep the process-wide flag by
 * which a second call closes the open help instead of stacking another.
 */
#include "menu/shortcuts_help.h"

#include "core/process_state.h"
#include "keyboard/action.h"
#include "keyboard/intent.h"
#include "keyboard/shortcut_registry.h"
#include "ui/dialog_route.h"
#include "ui/dialog_tab_bar.h"
#include "ui/foundation/navigator.h"
#include "ui/foundation/plain_text.h"
#include "ui/keyboard/key_caps.h"
#include "ui/qv_dialog.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/text_styles.h"
#include "ui/widgets/text_look.h"
#include "ui/widgets/theme_watch.h"
#include "ui/widgets/view_assets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

// Set by the ShortcutsHelpView constructor and cleared by its destructor, so it follows the view's
// life and not the coroutine that opened it. A plain bool is enough on the UI thread.
bool helpOpen = false;

// Put back after every test (core/process_state.h).
const ProcessStateReset kShortcutsHelpReset([] { helpOpen = false; });

constexpr int kKeysWidth = 184;
constexpr int kKeysGap = 10;
constexpr int kDescriptionDrop = 3;
constexpr QMargins kRowPadding{8, 5, 8, 5};
constexpr qreal kShadeOpacity = 0.06;
constexpr qreal kShadeRadius = 6;
constexpr qreal kRowTextSize = 12.5;
constexpr int kGestureIcon = 14;
constexpr int kGestureGap = 5;
constexpr QMargins kSectionPadding{20, 14, 20, 18};
constexpr qreal kLineStep = 80;
// A page step leaves a tenth of the old view in sight: 360 of a 400 high viewport.
constexpr qreal kPageFraction = 0.9;
// Used twice, as the dialog's width limit and as the width sizeHint measures the rows at; the two
// have to agree for the wrapped height to fit.
constexpr qreal kMaxWidth = 620;

// One intent per digit key, in section order. The array's length also caps how many digits the
// view binds.
const std::array<Intent, 9> kSelectSection = {
    Intent{"ShortcutHelpSection1"}, Intent{"ShortcutHelpSection2"}, Intent{"ShortcutHelpSection3"},
    Intent{"ShortcutHelpSection4"}, Intent{"ShortcutHelpSection5"}, Intent{"ShortcutHelpSection6"},
    Intent{"ShortcutHelpSection7"}, Intent{"ShortcutHelpSection8"}, Intent{"ShortcutHelpSection9"},
};
constexpr Intent kNextSection{"ShortcutHelpNextSection"};
constexpr Intent kPreviousSection{"ShortcutHelpPreviousSection"};
constexpr Intent kScrollDown{"ShortcutHelpScrollDown"};
constexpr Intent kScrollUp{"ShortcutHelpScrollUp"};
constexpr Intent kPageDown{"ShortcutHelpPageDown"};
constexpr Intent kPageUp{"ShortcutHelpPageUp"};

// A default-constructed QColor is invalid, which is how a scheme color that was not set is
// recognized here.
QColor orFallback(const QColor& color, const QColor& fallback) { return color.isValid() ? color : fallback; }

QColor variantOf(const AppTheme& theme) { return orFallback(theme.scheme.onSurfaceVariant, theme.scheme.onSurface); }

// One logical pixel in outline-variant (on-surface without one).
class HelpDivider : public QWidget {
 public:
  explicit HelpDivider(QWidget* parent) : QWidget(parent) {
    setObjectName(u"shortcut-help-divider"_s);
    // ShortcutsHelpView::heightForWidth counts each divider as 1, so a change here has to be made
    // there too.
    setFixedHeight(1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppTheme& theme = themeForPainting(this);
    QPainter(this).fillRect(rect(), orFallback(theme.scheme.outlineVariant, theme.scheme.onSurface));
  }
};

// Titles are compared exactly. A matching section keeps its place and gets the new rows after its
// own; others go to the end in the order they come.
void appendRows(std::vector<ShortcutHelpSection>& into, std::vector<ShortcutHelpSection> sections) {
  for (ShortcutHelpSection& section : sections) {
    auto same =
        std::find_if(into.begin(), into.end(), [&](const ShortcutHelpSection& s) { return s.title == section.title; });
    if (same == into.end()) {
      into.push_back(std::move(section));
    } else {
      std::move(section.entries.begin(), section.entries.end(), std::back_inserter(same->entries));
    }
  }
}

}  // namespace

std::vector<ShortcutHelpSection> shortcutSectionsFor(const std::vector<ShortcutEntry>& rows,
                                                     const QString& defaultTitle) {
  std::vector<ShortcutHelpSection> sections;
  for (const ShortcutEntry& row : rows) {
    // A row without an enabledWhen counts as enabled; the predicate is not asked for hidden rows.
    if (row.hidden || (row.enabledWhen && !row.enabledWhen())) continue;
    const QString& title = row.helpSection ? *row.helpSection : defaultTitle;
    auto same =
        std::find_if(sections.begin(), sections.end(), [&](const ShortcutHelpSection& s) { return s.title == title; });
    // Rows of one section need not be adjacent: Song, none, Song gives Song with two rows, then
    // the default title with one.
    if (same == sections.end()) {
      sections.push_back({title, {row}});
    } else {
      same->entries.push_back(row);
    }
  }
  return sections;
}

std::vector<ShortcutHelpSection> mergedShortcutSections(const std::vector<ShortcutEntry>& screenRows,
                                                        const std::vector<ShortcutEntry>& universalRows,
                                                        const std::optional<QString>& screenName) {
  std::vector<ShortcutHelpSection> merged = shortcutSectionsFor(screenRows, u"This screen"_s);
  if (universalRows.empty()) return merged;
  std::vector<ShortcutEntry> kept;
  kept.reserve(universalRows.size());
  for (const ShortcutEntry& row : universalRows) {
    if (screenName) {
      if (row.excludedScreens.contains(*screenName)) continue;
      // Until the loop is over, merged holds only the screen's listed rows. A hidden or disabled
      // screen row therefore does not push out its universal twin, and two equal universal rows do
      // not push out each other.
      const bool repeated = std::any_of(merged.begin(), merged.end(), [&](const ShortcutHelpSection& section) {
        return std::any_of(section.entries.begin(), section.entries.end(), [&](const ShortcutEntry& listed) {
          return listed.keysLabel == row.keysLabel && listed.description == row.description;
        });
      });
      if (repeated) continue;
    }
    kept.push_back(row);
  }
  appendRows(merged, shortcutSectionsFor(kept, u"Everywhere"_s));
  return merged;
}

bool shortcutHelpOpen() { return helpOpen; }

QCoro::Task<> showShortcutsHelp(QWidget* context, std::optional<QString> screenName, bool showUniversal) {
  // The toggle: the open help is popped from the navigator and this call ends without a dialog of
  // its own. The call that opened it is the one that waits for the closing.
  if (helpOpen) {
    if (Navigator* navigator = Navigator::of(context)) navigator->pop();
    co_return;
  }
  const std::vector<ShortcutEntry> screenRows =
      screenName ? AppShortcutRegistry::forScreen(*screenName) : std::vector<ShortcutEntry>{};
  const std::vector<ShortcutEntry> universalRows =
      showUniversal ? AppShortcutRegistry::universal() : std::vector<ShortcutEntry>{};
  std::vector<ShortcutHelpSection> sections = mergedShortcutSections(screenRows, universalRows, screenName);
  // The builder takes the sections by reference and moves them into the view; they live in this
  // coroutine's frame, which lasts through the await below. The bool is only a result type:
  // nothing reads the outcome.
  QCoro::Task<std::optional<bool>> shown =
      showDialogRoute<bool>(context, [&sections, screenName, context](DialogCloser<bool> closer) -> QWidget* {
        auto close = [closer] { closer.dismiss(); };
        QvDialogSpec spec;
        spec.title = u"Keyboard shortcuts"_s;
        spec.content = new ShortcutsHelpView(screenName, std::move(sections), themeForPainting(context), close);
        spec.onCancel = close;
        spec.confirmKey = DialogConfirmKey::enter;
        spec.cancelShortcut = u"Esc"_s;
        spec.width = QvDialogWidth::shortcuts;
        spec.maxWidth = kMaxWidth;
        spec.titleSize = QvDialogTitleSize::standard;
        // The view draws its own header with the same title and a close button, so the dialog's
        // title and action row are left out.
        spec.hideTitle = true;
        spec.flushContent = true;
        spec.showActions = false;
        // The sections scroll themselves.
        spec.showScrollbar = false;
        return new QvDialog(std::move(spec));
      });
  co_await std::move(shown);
}

ShortcutGestureLabel::ShortcutGestureLabel(const QString& text, QWidget* parent) : QWidget(parent) {
  setObjectName(u"shortcut-gesture"_s);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kGestureGap);
  auto* icon = new QLabel(this);
  icon->setObjectName(u"shortcut-gesture-icon"_s);
  icon->setFixedSize(kGestureIcon, kGestureIcon);
  // Aligned to the top, the glyph stays beside the first line when the text takes several.
  row->addWidget(icon, 0, Qt::AlignTop);
  text_ = plainLabel(text, this);
  row->addWidget(text_, 1, Qt::AlignTop);
  // The color and the pixel ratio are baked into the pixmap, so a theme change needs a new one.
  watchTheme(icon, [icon](const AppTheme& theme) {
    icon->setPixmap(viewIconPixmap(ViewIcon::touchApp, kGestureIcon, variantOf(theme), icon->devicePixelRatioF()));
  });
}

ShortcutHelpRow::ShortcutHelpRow(const ShortcutEntry& entry, bool shaded, QWidget* parent)
    : QWidget(parent), shaded_(shaded) {
  setObjectName(u"shortcut-row"_s);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kRowPadding);
  row->setSpacing(kKeysGap);
  keys_ = new QWidget(this);
  keys_->setObjectName(u"shortcut-keys"_s);
  // The fixed width makes the descriptions of all rows start at the same x: 8 + 184 + 10 = 202
  // from the row's left edge.
  keys_->setFixedWidth(kKeysWidth);
  auto* keysColumn = new QVBoxLayout(keys_);
  keysColumn->setContentsMargins(0, 0, 0, 0);
  if (entry.gesture) {
    keysColumn->addWidget(new ShortcutGestureLabel(entry.keysLabel, keys_));
  } else {
    // At its own size: 0 x 0 while key hints are off.
    keysColumn->addWidget(new KeyCapsLabel(entry.keysLabel, true, keys_), 0, Qt::AlignLeft | Qt::AlignTop);
  }
  keysColumn->addStretch(1);
  row->addWidget(keys_, 0, Qt::AlignTop);
  auto* descriptionColumn = new QVBoxLayout;
  descriptionColumn->setContentsMargins(0, kDescriptionDrop, 0, 0);
  description_ = plainLabel(entry.description, this);
  description_->setObjectName(u"shortcut-description"_s);
  descriptionColumn->addWidget(description_);
  descriptionColumn->addStretch(1);
  // The description takes the width that is left: in a 580 wide row, 580 - 16 - 184 - 10 = 370, at
  // which it wraps.
  row->addLayout(descriptionColumn, 1);
}

void ShortcutHelpRow::paintEvent(QPaintEvent*) {
  if (!shaded_) return;
  const AppTheme& theme = themeForPainting(this);
  QColor shade = theme.scheme.onSurface;
  shade.setAlphaF(kShadeOpacity);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), kShadeRadius, kShadeRadius);
  painter.fillPath(path, shade);
}

ShortcutSectionView::ShortcutSectionView(const ShortcutHelpSection& section, const AppTheme& theme, QWidget* parent)
    : QScrollArea(parent) {
  setObjectName(u"shortcut-section-"_s + section.title);
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  // A scroll area takes focus by default and would then handle the arrow and page keys itself;
  // without it they stay with ShortcutsHelpView.
  setFocusPolicy(Qt::NoFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setAutoFillBackground(false);
  // Made without a parent; setWidget below passes the ownership to the scroll area.
  inner_ = new QWidget;
  // The rows' texts inherit the style, set before they exist so that
  // nothing is measured twice; one theme watch per section follows later
  // changes.
  const auto applyStyle = [inner = inner_](const AppTheme& theme) {
    applyTextStyle(inner, theme.text.bodyMedium.withSize(kRowTextSize).withColor(variantOf(theme)));
  };
  applyStyle(theme);
  watchTheme(inner_, applyStyle);
  auto* column = new QVBoxLayout(inner_);
  column->setContentsMargins(kSectionPadding);
  column->setSpacing(0);
  // Placed while empty: the scroll view measures what it is given.
  setWidget(inner_);
  // On the dialog's surface: setWidget would fill the rows' background.
  inner_->setAutoFillBackground(false);
  setAutoFillBackground(false);
  // The index starts at 0, so the second, fourth and sixth rows are the shaded ones.
  for (std::size_t i = 0; i < section.entries.size(); ++i) {
    auto* row = new ShortcutHelpRow(section.entries[i], i % 2 == 1, inner_);
    rows_.push_back(row);
    column->addWidget(row);
  }
  // Keeps the rows at the top when this section is shorter than the tallest, which sets the height
  // of the view.
  column->addStretch(1);
}

// Asks the rows' layouts directly, so it works before anything is shown. At width 620 the rows get
// 620 - 40 = 580, and 14 + 18 = 32 of padding is added to their heights. A width below the padding
// counts as 0.
int ShortcutSectionView::naturalHeight(int width) const {
  const int inner = std::max(0, width - kSectionPadding.left() - kSectionPadding.right());
  int height = kSectionPadding.top() + kSectionPadding.bottom();
  for (const ShortcutHelpRow* row : rows_) height += row->layout()->totalHeightForWidth(inner);
  return height;
}

void ShortcutSectionView::scrollBy(qreal distance) {
  if (!isVisible()) return;
  QScrollBar* bar = verticalScrollBar();
  // Clamped before it is set: from 30, a step of -80 gives -50 and lands on 0.
  bar->setValue(std::clamp(static_cast<int>(std::lround(bar->value() + distance)), 0, bar->maximum()));
}

void ShortcutSectionView::scrollByPage(qreal fraction) { scrollBy(fraction * viewport()->height()); }

ShortcutsHelpView::ShortcutsHelpView(std::optional<QString> screenName, std::vector<ShortcutHelpSection> sections,
                                     const AppTheme& theme, std::function<void()> onClose, QWidget* parent)
    : ShortcutLayer(parent), sections_(std::move(sections)) {
  // From here on another showShortcutsHelp closes this help instead of opening a second one.
  helpOpen = true;
  setObjectName(u"shortcut-help"_s);
  setFocusPolicy(Qt::StrongFocus);
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  header_ = new DialogTabbedHeader(viewIconOf(ViewIcon::keyboard, 22, Qt::black, 2), u"Keyboard shortcuts"_s,
                                   std::move(onClose), screenName, column);
  layout->addWidget(header_);
  layout->addWidget(new HelpDivider(column));
  // A single section needs no tabs: tabHost_ stays null, buildTabBar does nothing and
  // heightForWidth leaves the strip out. The host has to exist before buildTabBar is called.
  if (sections_.size() >= 2) {
    tabHost_ = new QWidget(column);
    auto* tabLayout = new QVBoxLayout(tabHost_);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabHost_);
    buildTabBar();
    layout->addWidget(new HelpDivider(column));
  }
  stackHost_ = new QWidget(column);
  stackHost_->setObjectName(u"shortcut-sections"_s);
  stack_ = new QStackedLayout(stackHost_);
  // sections_, views_ and the stack's pages are filled in the same order, so one index, selected_,
  // serves all three.
  for (const ShortcutHelpSection& section : sections_) {
    auto* view = new ShortcutSectionView(section, theme, stackHost_);
    views_.push_back(view);
    stack_->addWidget(view);
  }
  layout->addWidget(stackHost_, 1);
  setChild(column);

  ShortcutMap keys;
  ActionScope& actions = ActionScope::on(this);
  // Only digits with a section are bound: with three sections 1 to 3, with twelve 1 to 9, the rest
  // being reached by Left/Right or a click on the tab.
  const int digits = std::min<int>(sectionCount(), static_cast<int>(kSelectSection.size()));
  for (int i = 0; i < digits; ++i) {
    // Qt's digit key codes are consecutive, so i = 2 gives Key_3, which selects index 2, the third
    // section.
    keys.bind({.key = static_cast<Qt::Key>(Qt::Key_1 + i)}, kSelectSection[static_cast<std::size_t>(i)]);
    actions.setAction(kSelectSection[static_cast<std::size_t>(i)],
                      std::make_shared<CallbackAction>([this, i] { selectIndex(i); }));
  }
  keys.bind({.key = Qt::Key_Right}, kNextSection);
  keys.bind({.key = Qt::Key_Left}, kPreviousSection);
  keys.bind({.key = Qt::Key_Down}, kScrollDown);
  keys.bind({.key = Qt::Key_Up}, kScrollUp);
  keys.bind({.key = Qt::Key_PageDown}, kPageDown);
  keys.bind({.key = Qt::Key_PageUp}, kPageUp);
  setBindings(std::move(keys));
  // Looks the page up when the key is pressed, not when it is bound, so the scroll keys follow a
  // change of section; without sections they do nothing.
  auto onShown = [this](auto&& act) {
    return std::make_shared<CallbackAction>([this, act] {
      if (ShortcutSectionView* view = shown()) act(*view);
    });
  };
  actions.setAction(kNextSection, std::make_shared<CallbackAction>([this] { selectDelta(1); }));
  actions.setAction(kPreviousSection, std::make_shared<CallbackAction>([this] { selectDelta(-1); }));
  actions.setAction(kScrollDown, onShown([](ShortcutSectionView& v) { v.scrollBy(kLineStep); }));
  actions.setAction(kScrollUp, onShown([](ShortcutSectionView& v) { v.scrollBy(-kLineStep); }));
  actions.setAction(kPageDown, onShown([](ShortcutSectionView& v) { v.scrollByPage(kPageFraction); }));
  actions.setAction(kPageUp, onShown([](ShortcutSectionView& v) { v.scrollByPage(-kPageFraction); }));
  // Takes the focus at once so that the bindings above receive the keys without a click first.
  setFocus(Qt::OtherFocusReason);
}

ShortcutsHelpView::~ShortcutsHelpView() { helpOpen = false; }

void ShortcutsHelpView::buildTabBar() {
  if (!tabHost_) return;
  if (tabBar_) {
    // A chip's tap lands here from inside its own event: the old bar goes
    // once that has returned.
    tabBar_->hide();
    tabBar_->deleteLater();
  }
  QStringList labels;
  for (const ShortcutHelpSection& section : sections_) labels << section.title;
  // The strip is given its selection at construction, so each change of section builds a new one,
  // and selected_ has to be up to date before this call.
  tabBar_ = new DialogTabBar(
      labels, selected_, [this](int index) { selectIndex(index); }, u"Switch section"_s, u"1-9 or Left/Right"_s, true,
      tabHost_);
  tabHost_->layout()->addWidget(tabBar_);
}

void ShortcutsHelpView::selectIndex(int index) {
  // An index out of range is ignored, and choosing the current section again does not rebuild the
  // strip.
  if (index < 0 || index >= sectionCount() || index == selected_) return;
  selected_ = index;
  stack_->setCurrentIndex(index);
  buildTabBar();
}

void ShortcutsHelpView::selectDelta(int step) {
  const int count = sectionCount();
  if (count < 2) return;
  // Wraps at both ends. The remainder in C++ keeps the sign, hence the added count: from 0 of 3 a
  // step of -1 gives (-1 + 3) % 3 = 2.
  selectIndex(((selected_ + step) % count + count) % count);
}

ShortcutSectionView* ShortcutsHelpView::shown() const {
  // selected_ is 0 even when there are no sections, so the empty case has to be caught before
  // indexing.
  return views_.empty() ? nullptr : views_[static_cast<std::size_t>(selected_)];
}

// Takes the tallest section, not the shown one, so the wanted height does not jump between tabs.
// With a header of 56, a strip of 40 and sections of 300 and 420 it is 56 + 1 + 40 + 1 + 420 =
// 518; each 1 is a divider.
int ShortcutsHelpView::heightForWidth(int width) const {
  int height = header_->sizeHint().height() + 1;
  if (tabBar_) height += tabBar_->heightForWidth(width) + 1;
  int tallest = 0;
  for (const ShortcutSectionView* view : views_) tallest = std::max(tallest, view->naturalHeight(width));
  return height + tallest;
}

QSize ShortcutsHelpView::sizeHint() const {
  const int width = static_cast<int>(kMaxWidth);
  return {width, heightForWidth(width)};
}

}  // namespace qv
