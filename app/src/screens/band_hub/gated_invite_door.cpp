/*
 * Lays out the invite button and, when offered, a merge button in a row that wraps, with one or
 * two captions below. The look is settled at construction from the inputs, while the click
 * handlers look up their callbacks at click time. Each button fixes its minimum size first, and
 * the row then measures its buttons by hint and minimum, so the padding set by the button reaches
 * the row. Measuring and placing share one routine.
 */
#include "screens/band_hub/gated_invite_door.h"

#include "keyboard/shortcut_tooltip_spec.h"
#include "ui/foundation/plain_text.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/busy_indicator.h"
#include "ui/widgets/text_look.h"
#include "ui/widgets/view_assets.h"

#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace qv {

namespace {

constexpr int kIconSide = 18;
constexpr int kSpinnerSide = 16;
// The theme's button style puts this between icon and label.
constexpr int kIconLabelGap = 8;
constexpr int kWrapSpacing = 8;
constexpr int kButtonHeight = 40;
// Added to the label's width: 12 on either side.
constexpr int kButtonSidePadding = 24;

// A themed push button whose icon gives way to a turning spinner while
// busy, in the same place.
class SpinnerButton : public QPushButton {
 public:
  SpinnerButton(const QString& text, ViewIcon icon, const QString& kind, bool busy, QWidget* parent)
      : QPushButton(text, parent) {
    setProperty("buttonKind", kind);
    const AppTheme& theme = themeForPainting(this);
    const QColor color = kind == u"filled" ? theme.scheme.onPrimary : theme.scheme.primary;
    if (busy) {
      // A clear icon keeps the label where it stands beside the spinner.
      QPixmap blank(kSpinnerSide, kSpinnerSide);
      blank.fill(Qt::transparent);
      setIcon(QIcon(blank));
      setIconSize(QSize(kSpinnerSide, kSpinnerSide));
      spinner_ = new BusyIndicator(kSpinnerSide, 2, theme.scheme.onSurface, this);
      spinner_->setObjectName(QStringLiteral("band-sync-invite-spinner"));
    } else {
      setIcon(viewIconOf(icon, kIconSide, color, devicePixelRatioF()));
      setIconSize(QSize(kIconSide, kIconSide));
    }
    setFixedHeight(kButtonHeight);
    // Measured after text and icon are set, since both count towards the hint.
    setMinimumWidth(QPushButton::sizeHint().width() + kButtonSidePadding);
  }

 protected:
  // Centres spinner, gap and text as one block: at width 200 with text 96 wide, x = (200 - (16 + 8
  // + 96)) / 2 = 40. A doubled ampersand is drawn as one, so it is collapsed before measuring.
  void resizeEvent(QResizeEvent* event) override {
    QPushButton::resizeEvent(event);
    if (!spinner_) return;
    const int textWidth =
        fontMetrics().horizontalAdvance(QString(text()).replace(QStringLiteral("&&"), QStringLiteral("&")));
    const int x = (width() - (kSpinnerSide + kIconLabelGap + textWidth)) / 2;
    spinner_->setGeometry(x, (height() - kSpinnerSide) / 2, kSpinnerSide, kSpinnerSide);
  }

 private:
  BusyIndicator* spinner_ = nullptr;
};

// Two buttons on one row while they fit, else one under the other.
class WrapRow : public QWidget {
 public:
  explicit WrapRow(QList<QWidget*> items) : items_(std::move(items)) {
    // The row becomes the parent, so it owns the buttons and their positions count from its
    // corner.
    for (QWidget* item : items_) item->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return place(width, false); }
  // Asks for one line: buttons 150 and 190 wide give 150 + 8 + 190 = 348, and place() keeps them
  // together at exactly that width.
  QSize sizeHint() const override {
    int width = 0;
    for (QWidget* item : items_) width += itemSize(item).width() + (width ? kWrapSpacing : 0);
    return QSize(width, heightForWidth(width));
  }
  // The widest button sets the limit: at 190 the same two buttons stack, which takes 40 + 8 + 40 =
  // 88 in height.
  QSize minimumSizeHint() const override {
    int width = 0;
    for (QWidget* item : items_) width = std::max(width, itemSize(item).width());
    return QSize(width, heightForWidth(width));
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    place(event->size().width(), true);
    // The new width can change the number of lines, so the parent layout must ask for the height
    // again.
    updateGeometry();
  }

 private:
  // The hint alone would miss the side padding and the fixed height, which the button sets as
  // minimums.
  static QSize itemSize(const QWidget* item) { return item->sizeHint().expandedTo(item->minimumSize()); }

  // Walks the items left to right and returns the height used. With apply false it only measures,
  // so heights and positions follow the same rules.
  int place(int width, bool apply) const {
    int x = 0;
    int y = 0;
    int lineHeight = 0;
    for (QWidget* item : items_) {
      const QSize size = itemSize(item);
      // With x at 0 an item never wraps, so one wider than the row stays on its line instead of
      // leaving a blank one above.
      if (x > 0 && x + size.width() > width) {
        x = 0;
        y += lineHeight + kWrapSpacing;
        lineHeight = 0;
      }
      if (apply) item->setGeometry(x, y, size.width(), size.height());
      x += size.width() + kWrapSpacing;
      lineHeight = std::max(lineHeight, size.height());
    }
    return y + lineHeight;
  }

  QList<QWidget*> items_;
};

QLabel* doorCaption(const QString& text, const AppTheme& theme) {
  QLabel* label = plainLabel(text);
  label->setWordWrap(true);
  applyTextStyle(label, TextStyle{.size = 12, .color = theme.scheme.onSurfaceVariant});
  return label;
}

}  // namespace

GatedInviteDoor::GatedInviteDoor(GatedInviteDoorInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
  setObjectName(QStringLiteral("band-gated-invite-door"));
  const AppTheme& theme = themeForPainting(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  QList<QWidget*> buttons;
  // "&&": a single "&" would make a mnemonic.
  auto* invite = new SpinnerButton(QStringLiteral("Sync && invite..."), ViewIcon::personAdd, QStringLiteral("filled"),
                                   inputs_.busy, this);
  invite->setObjectName(QStringLiteral("band-sync-invite"));
  // While busy both buttons are disabled, yet only this one shows the spinner.
  invite->setEnabled(!inputs_.busy);
  setShortcutTooltip(invite, {.message = QStringLiteral("Sync & invite"), .shortcut = QStringLiteral("I")});
  connect(invite, &QPushButton::clicked, this, [this] {
    if (inputs_.onInvite) inputs_.onInvite();
  });
  buttons << invite;
  if (inputs_.offerMerge) {
    auto* merge = new SpinnerButton(QStringLiteral("Merge into a band..."), ViewIcon::merge, QStringLiteral("outlined"),
                                    false, this);
    merge->setObjectName(QStringLiteral("band-merge-into"));
    merge->setEnabled(!inputs_.busy);
    setShortcutTooltip(merge, {.message = QStringLiteral("Move these songs into a band you already have")});
    connect(merge, &QPushButton::clicked, this, [this] {
      if (inputs_.onMerge) inputs_.onMerge();
    });
    buttons << merge;
  }
  column->addWidget(new WrapRow(buttons));
  column->addSpacing(4);
  column->addWidget(doorCaption(QStringLiteral("Your other devices, and your bandmates."), theme));
  if (inputs_.mergeBlocked) {
    column->addSpacing(6);
    QLabel* blocked =
        doorCaption(QStringLiteral("On this device only - ask your band leader for edit access to merge."), theme);
    blocked->setObjectName(QStringLiteral("band-merge-blocked"));
    column->addWidget(blocked);
  }
}

}  // namespace qv
