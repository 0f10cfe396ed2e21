/*
 * Shows the print preview's controls and forwards clicks to the screen, which holds the print
 * options. The constructor builds the lasting frame: title, Print button, optional menu and an
 * empty row for the option controls. That row is filled by refresh, which works out the slots that
 * fit and builds their controls anew from the screen's current values. Button labels, marks and
 * colours are therefore snapshots, and refresh must run again after a change of the screen's state
 * or the window's width.
 */
#include "screens/print/print_bar.h"

#include "core/background_task.h"
#include "keyboard/key_texts.h"
#include "keyboard/keyboard_hints.h"
#include "menu/global_menu_button.h"
#include "screens/print/print_commands.h"
#include "screens/print/print_glyphs.h"
#include "screens/print/print_option_marks.h"
#include "screens/print/print_preview_screen.h"
#include "ui/chrome/app_top_bar.h"
#include "ui/chrome/top_nav_buttons.h"
#include "ui/foundation/plain_text.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/text_styles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

namespace qv {
namespace {

// A top-bar button showing a glyph or a mark centred in it.
class PrintBarButton final : public TopNavIconButton {
 public:
  // The button takes over `icon` and centres it once, so the icon must have its final size by now.
  // An empty `action` makes a disabled button, which callers use for options that do not apply at
  // the moment.
  PrintBarButton(const QString& objectName, const QString& label, const QString& keys, QWidget* icon,
                 std::function<void()> action, QWidget* parent)
      : TopNavIconButton(label, keys, parent), icon_(icon) {
    setObjectName(objectName);
    icon_->setParent(this);
    // Clicks on the icon fall through to the button beneath it.
    icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon_->move((width() - icon_->width()) / 2, (height() - icon_->height()) / 2);
    if (action) {
      connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    } else {
      setEnabled(false);
    }
  }

 protected:
  // The child widget draws the picture, so the base class has nothing to paint.
  void paintIcon(QPainter&, const QRectF&) override {}

 private:
  QWidget* icon_;
};

constexpr qreal kPrintBarMarkSize = 40;
constexpr qreal kPrintBarGlyphSize = 24;

// The 38 % alpha for a disabled control is applied to whichever ink was chosen, accent or plain.
QColor barInk(QWidget* view, bool highlighted, bool enabled) {
  const AppTheme& theme = themeForPainting(view);
  QColor ink = highlighted ? theme.accent() : theme.scheme.onSurface;
  if (!enabled) ink.setAlphaF(0.38);
  return ink;
}

}  // namespace

// No option control exists until the first refresh, which needs the window's width. `screen` is
// kept by reference and must outlive the bar.
PrintBarView::PrintBarView(PrintPreviewScreen& screen, QWidget* parent) : QWidget(parent), screen_(screen) {
  setObjectName(QStringLiteral("print-bar"));
  auto* fill = new QHBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  controls_ = new QWidget;
  controls_->setObjectName(QStringLiteral("print-bar-controls"));
  row_ = new QHBoxLayout(controls_);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(0);
  // The Print button lies outside controls_, so refresh neither drops nor rebuilds it.
  auto* send = new PrintBarButton(
      QStringLiteral("print-send"), QStringLiteral("Print"), QStringLiteral("Enter"),
      new PrintGlyphView(PrintGlyph::printer, kPrintBarGlyphSize, std::nullopt),
      [self = QPointer<PrintPreviewScreen>(&screen_)] {
        // The guarded pointer turns a click into nothing once the screen is gone.
        if (self) runDetached(self, QStringLiteral("print preview print"), self->print());
      },
      nullptr);
  const PrintPreviewServices& services = screen_.services();
  // The menu button needs both services; with either one absent the bar goes without it.
  QWidget* menu = services.menu && services.tour ? new GlobalMenuButton(*services.menu, *services.tour) : nullptr;
  std::vector<QWidget*> actions{controls_, send};
  if (menu) actions.push_back(menu);
  auto* title = new TopBarTitle(QStringLiteral("Print · ") + screen_.request().title);
  fill->addWidget(new AppTopBar({.title = title, .actions = std::move(actions)}, this));
  // The text size buttons' labels carry the auto-fit key hint.
  connect(&shortcutHintsOff(), &ShortcutHintsSwitch::changed, this, [this] { refresh(lastWidth_); });
}

// Tells what the document offers, whatever the width. Save is in every result, while the page
// count appears only from two pages on. A document with columns but no margins still offers
// pageLayout, for its line spacing button.
std::set<PrintBarSlot> PrintBarView::availableSlots() const {
  std::set<PrintBarSlot> available{PrintBarSlot::save};
  if (screen_.hasMargins() || screen_.hasColumns()) available.insert(PrintBarSlot::pageLayout);
  if (screen_.rerenders()) available.insert({PrintBarSlot::chordStyle, PrintBarSlot::textSize, PrintBarSlot::chords});
  if (screen_.pageCount() > 1) available.insert(PrintBarSlot::pages);
  if (screen_.request().reflows) available.insert(PrintBarSlot::paper);
  return available;
}

// Must agree with the buttons addControls makes for pageLayout: one for margins and one for line
// spacing, which depends on columns. With both, the slot is counted as 2 × 44 = 88 wide.
int PrintBarView::pageLayoutButtons() const { return (screen_.hasMargins() ? 1 : 0) + (screen_.hasColumns() ? 1 : 0); }

// The width is remembered so that a change of the key hints can rebuild the row without a resize.
void PrintBarView::refresh(int windowWidth) {
  lastWidth_ = windowWidth;
  kept_ = printBarSlots(availableSlots(), screen_.hasColumns(), pageLayoutButtons(), windowWidth);
  // takeAt hands over the layout item, which is deleted at once. Deleting the item does not delete
  // its widget, so the widget is dealt with separately.
  while (QLayoutItem* item = row_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // Later: the control may be the one whose click runs this.
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    delete item;
  }
  addControls();
}

// Adds the controls of the kept slots from left to right. This order on screen is independent of
// the order in which slots are dropped. The row must be empty on entry, or controls would appear
// twice.
void PrintBarView::addControls() {
  PrintPreviewScreen& screen = screen_;
  // Button actions capture this guarded pointer instead of the reference, as they run long after
  // this method returns.
  const QPointer<PrintPreviewScreen> self(&screen);
  const bool chordsShown = screen.chordsShown();
  const auto has = [this](PrintBarSlot slot) { return kept_.contains(slot); };
  const auto choiceButton = [this](const QString& label, ChoiceListConfig config, bool highlighted,
                                   std::function<QWidget*(qreal, const QColor&)> mark) {
    // The current value has to be read before `config` is moved into the anchor below. A "Paper"
    // choice whose value is "A4" gives "Paper: A4".
    const QString tooltip = label + QStringLiteral(": ") + config.valueLabel();
    auto* anchor = new ChoiceListAnchor(
        std::move(config),
        [label, tooltip, highlighted, mark = std::move(mark), this](std::function<void()> open) -> QWidget* {
          QWidget* icon = mark(kPrintBarMarkSize, barInk(this, highlighted, true));
          return new PrintBarButton(QStringLiteral("print-choice-") + label, tooltip, QString(), icon, std::move(open),
                                    nullptr);
        },
        controls_);
    anchor->setObjectName(QStringLiteral("print.") + label);
    row_->addWidget(anchor);
  };
  // Returns the button so that a caller can connect a click handler that needs the button itself.
  const auto iconButton = [this](const QString& name, const QString& label, const QString& keys, QWidget* icon,
                                 std::function<void()> action) {
    auto* button = new PrintBarButton(name, label, keys, icon, std::move(action), controls_);
    row_->addWidget(button);
    return button;
  };

  if (has(PrintBarSlot::paper)) {
    choiceButton(QStringLiteral("Paper"), printPaperChoices(screen), false,
                 [paper = screen.paper()](qreal size, const QColor& color) -> QWidget* {
                   return paperMark(paper, size, color);
                 });
  }
  if (has(PrintBarSlot::pages)) {
    auto* pages = plainLabel(QString::number(screen.pageCount()) + QStringLiteral(" pages"), controls_);
    pages->setObjectName(QStringLiteral("print-pages"));
    // One line only, since the slot counts on a fixed width of 56.
    pages->setWordWrap(false);
    QFont font = pages->font();
    font.setPixelSize(12);
    pages->setFont(font);
    QPalette palette = pages->palette();
    palette.setColor(QPalette::WindowText, themeForPainting(this).scheme.onSurfaceVariant);
    pages->setPalette(palette);
    pages->setContentsMargins(6, 0, 6, 0);
    row_->addWidget(pages);
  }
  if (has(PrintBarSlot::chords)) {
    iconButton(QStringLiteral("print-chords"), QStringLiteral("Show/Hide chords"), QStringLiteral("H"),
               new PrintGlyphView(PrintGlyph::musicNote, kPrintBarGlyphSize, barInk(this, chordsShown, true)), [self] {
                 if (self) self->toggleChords();
               });
  }
  if (has(PrintBarSlot::chordStyle)) {
    const bool inlineChords = screen.chordsInline();
    // Both actions stay empty while chords are hidden, which disables the two buttons but keeps
    // their places in the row.
    std::function<void()> toggleInline;
    std::function<void()> toggleShading;
    if (chordsShown) {
      toggleInline = [self] {
        if (self) self->toggleInline();
      };
      toggleShading = [self] {
        if (self) self->toggleShading();
      };
    }
    const QColor plain = barInk(this, false, chordsShown);
    // The label names what a click will do, so it is the opposite of the current position: with
    // inline chords it offers "Chords above lyrics".
    iconButton(QStringLiteral("print-position"),
               inlineChords ? QStringLiteral("Chords above lyrics") : QStringLiteral("Chords inline"), QString(),
               chordPositionMark(inlineChords, kPrintBarMarkSize, plain,
                                 chordsShown ? std::optional<QColor>(barInk(this, true, true)) : std::nullopt),
               std::move(toggleInline));
    // The mark is filled only when shading is visible. With chords hidden but shading on, the
    // label still says "Unshade chords" while the mark is empty and dimmed.
    const bool filled = chordsShown && screen.chordsShaded();
    iconButton(QStringLiteral("print-shading"),
               screen.chordsShaded() ? QStringLiteral("Unshade chords") : QStringLiteral("Shade chords"), QString(),
               chordShadingMark(filled, kPrintBarMarkSize, filled ? barInk(this, true, true) : plain),
               std::move(toggleShading));
  }
  // Columns belongs to the textSize slot, which is why that slot is 132 wide instead of 88 when
  // there are columns. Moving it to another slot means changing printBarSlotWidth as well.
  if (has(PrintBarSlot::textSize) && screen.hasColumns()) {
    choiceButton(QStringLiteral("Columns"), printColumnChoices(screen), screen.columns() != PrintColumns::one,
                 [columns = screen.columns()](qreal size, const QColor& color) -> QWidget* {
                   return columnsMark(columns, size, color);
                 });
  }
  if (has(PrintBarSlot::pageLayout)) {
    if (screen.hasMargins()) {
      choiceButton(QStringLiteral("Margins"), printMarginChoices(screen), false,
                   [margins = screen.margins()](qreal size, const QColor& color) -> QWidget* {
                     return marginsMark(margins, size, color);
                   });
    }
    if (screen.hasColumns()) {
      choiceButton(QStringLiteral("Line spacing"), printLineSpacingChoices(screen), false,
                   [spacing = screen.lineSpacing()](qreal size, const QColor& color) -> QWidget* {
                     return lineSpacingMark(spacing, size, color);
                   });
    }
  }
  if (has(PrintBarSlot::textSize)) {
    // The hint becomes part of the label text here, so switching hints on or off needs a rebuild.
    const QString autoFit = withKeyHint(QStringLiteral("Auto-fit"), QStringLiteral("0"));
    iconButton(QStringLiteral("print-smaller"), QStringLiteral("Smaller text · ") + autoFit, QStringLiteral("-"),
               new PrintGlyphView(PrintGlyph::textDecrease, kPrintBarGlyphSize, barInk(this, false, true)), [self] {
                 if (self) self->changeSize(-1);
               });
    iconButton(QStringLiteral("print-bigger"), QStringLiteral("Bigger text · ") + autoFit, QStringLiteral("+"),
               new PrintGlyphView(PrintGlyph::textIncrease, kPrintBarGlyphSize, barInk(this, false, true)), [self] {
                 if (self) self->changeSize(1);
               });
  }
  if (has(PrintBarSlot::save)) {
    // Created without an action because save needs the button as its anchor, and the button does
    // not exist until this call returns. The empty action leaves it disabled, hence setEnabled
    // below.
    auto* save = iconButton(QStringLiteral("print-save"),
                            screen.rerenders() ? QStringLiteral("Save") : QStringLiteral("Save as PDF"), QString(),
                            new PrintGlyphView(PrintGlyph::save, kPrintBarGlyphSize, barInk(this, false, true)), {});
    save->setEnabled(true);
    QPointer<QWidget> anchor(save);
    connect(static_cast<QAbstractButton*>(save), &QAbstractButton::clicked, save, [self, anchor] {
      if (self) self->save(anchor);
    });
  }
}

}  // namespace qv
