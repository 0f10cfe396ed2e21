/*
 * Builds two small panels from the same parts: a wrapped caption with a filled button under it.
 * cardCaption and cardButton make the parts and register the theme callbacks that colour them, and
 * fillCardColumn stacks them. RejoinSection lays the column straight on itself, while
 * ContributorSignInPrompt lays it on an inner body that goes into a titled SectionCard. The inputs
 * are read in the constructors, and neither class has a setter for them.
 */
#include "screens/band_hub/band_access_cards.h"

#include "keyboard/shortcut_tooltip_spec.h"
#include "ui/foundation/plain_text.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/section_card.h"
#include "ui/widgets/text_look.h"
#include "ui/widgets/theme_watch.h"

#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

constexpr int kCardCaptionSize = 12;
constexpr int kCardGap = 8;
constexpr int kButtonIconSize = 18;

enum class CardGlyph { qrScanner, upgrade };

// The buttons' glyphs, stroked on a 24-unit grid.
QIcon cardGlyph(CardGlyph glyph, const QColor& color, qreal dpr) {
  QPixmap pixmap(QSize(kButtonIconSize, kButtonIconSize) * dpr);
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // One grid unit becomes 0.75 logical pixels, so the 2-unit pen below strokes 1.5 of them.
  painter.scale(kButtonIconSize / 24.0, kButtonIconSize / 24.0);
  QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(pen);
  QPainterPath path;
  if (glyph == CardGlyph::qrScanner) {
    // Four corner brackets and the scan line between them.
    path.moveTo(3, 8), path.lineTo(3, 3), path.lineTo(8, 3);
    path.moveTo(16, 3), path.lineTo(21, 3), path.lineTo(21, 8);
    path.moveTo(21, 16), path.lineTo(21, 21), path.lineTo(16, 21);
    path.moveTo(8, 21), path.lineTo(3, 21), path.lineTo(3, 16);
    path.moveTo(6, 12), path.lineTo(18, 12);
  } else {
    // An arrow rising out of a bar.
    path.moveTo(12, 17), path.lineTo(12, 5);
    path.moveTo(6, 11), path.lineTo(12, 5), path.lineTo(18, 11);
    path.moveTo(5, 20), path.lineTo(19, 20);
  }
  painter.drawPath(path);
  return QIcon(pixmap);
}

QLabel* cardCaption(const QString& text) {
  QLabel* label = plainLabel(text);
  label->setWordWrap(true);
  watchTheme(label, [label](const AppTheme& t) {
    applyTextStyle(label, t.text.bodySmall.withSize(kCardCaptionSize).withColor(t.scheme.onSurfaceVariant));
  });
  return label;
}

QPushButton* cardButton(const QString& text, CardGlyph glyph, bool busy, std::function<void()> onClick) {
  auto* button = new QPushButton(text);
  button->setProperty("buttonKind", u"filled"_s);
  // A disabled button sends no clicked signal for user input, so while busy the callback cannot be
  // started from here.
  button->setEnabled(!busy);
  // The colour is baked into the icon's pixels, so another theme needs the glyph drawn again;
  // restyling the button would not recolour it.
  watchTheme(button, [button, glyph](const AppTheme& t) {
    button->setIcon(cardGlyph(glyph, t.scheme.onPrimary, button->devicePixelRatioF()));
    button->setIconSize(QSize(kButtonIconSize, kButtonIconSize));
  });
  // The callback moves into the connection and lives as long as that does. Calling an empty
  // std::function throws, so it is tested first, and a click without a callback does nothing.
  QObject::connect(button, &QPushButton::clicked, button, [onClick = std::move(onClick)] {
    if (onClick) onClick();
  });
  return button;
}

// The caption, a gap of 8 and the button at the left.
void fillCardColumn(QWidget* box, QLabel* text, QPushButton* button) {
  // Installing the layout on box makes box the parent of the label and the button as they are
  // added. Both were created without a parent, so this is what gives them an owner.
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kCardGap);
  column->addWidget(text);
  // Without an alignment the layout would stretch the button across the whole column.
  column->addWidget(button, 0, Qt::AlignLeft);
}

}  // namespace

RejoinSection::RejoinSection(RejoinSectionInputs inputs, QWidget* parent)
    : QWidget(parent),
      button_(
          cardButton(u"Rejoin with band code..."_s, CardGlyph::qrScanner, inputs.busy, std::move(inputs.onRejoin))) {
  setObjectName(u"band-rejoin-section"_s);
  button_->setObjectName(u"band-rejoin-button"_s);
  setShortcutTooltip(button_, {.message = u"Rejoin with band code"_s, .shortcut = u"J"_s});
  fillCardColumn(this, cardCaption(u"Rejoining reconnects this band with a current band code."_s), button_);
}

ContributorSignInPrompt::ContributorSignInPrompt(ContributorSignInPromptInputs inputs, QWidget* parent)
    : QWidget(parent),
      button_(cardButton(u"Sign in to start editing"_s, CardGlyph::upgrade, inputs.busy, std::move(inputs.onSignIn))) {
  setObjectName(u"band-contributor-prompt"_s);
  button_->setObjectName(u"band-contributor-sign-in"_s);
  // Created without a parent; it is filled first and then handed to the SectionCard below.
  auto* body = new QWidget;
  fillCardColumn(
      body,
      cardCaption(u"Sign in to start editing this band's songs and setlists. You're here as a guest on this "
                  u"device - signing in with Google, Apple or email keeps your edits with you on every device."_s),
      button_);
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  SectionCardOptions card;
  card.title = u"You're a Contributor"_s;
  fill->addWidget(new SectionCard(std::move(card), body));
}

}  // namespace qv
