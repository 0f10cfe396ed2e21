/*
 * Builds the sign-in block and sends every choice, by click or by key, through choose(), which
 * calls the host's callbacks. The constructor makes the tiles and the terms line, puts them inside
 * a ShortcutLayer, then chains the tab order and applies the theme. The terms line is made from
 * text parts whose link ids later serve to find the links' focus stops. The tab order is computed
 * afresh whenever a control is placed between or the block is shown.
 */
#include "ui/sign_in_provider_tiles.h"

#include "config/env_config.h"
#include "core/build_env.h"
#include "keyboard/action.h"
#include "keyboard/intent.h"
#include "ui/band_hub_marks.h"
#include "ui/control_paint.h"
#include "ui/dialog_text.h"
#include "ui/keyboard/shortcut_layer.h"
#include "ui/provider_sign_in_button.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/text_look.h"
#include "ui/widgets/theme_watch.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv {
namespace {

constexpr int kTilesTileGap = 8;
constexpr int kTilesStackGap = 6;
constexpr int kTilesHalvesGap = 12;
constexpr qreal kTilesMarkSize = 44;

// These ids tie the parts made in termsAgreementParts() to the focusProxyOf() lookups in
// tilesLinkStops() and firstLink(), so both sides must use the same constants.
const QString kTilesDataLinkId = u"terms-your-data"_s;
const QString kTilesTermsLinkId = u"terms-service"_s;
const QString kTilesPrivacyLinkId = u"terms-privacy"_s;

// Each widget right after the one before it in the tab order.
void tilesChainTabOrder(const std::vector<QWidget*>& widgets) {
  QWidget* previous = nullptr;
  for (QWidget* w : widgets) {
    // A null entry is skipped without breaking the chain: with no control placed between, the
    // e-mail tile is followed directly by the first link.
    if (!w) continue;
    if (previous) QWidget::setTabOrder(previous, w);
    previous = w;
  }
}

// Returns the stops in reading order. An id without a focus proxy is left out, as for the data
// link when the data line is not shown.
std::vector<QWidget*> tilesLinkStops(const TermsAgreementLine* line) {
  std::vector<QWidget*> stops;
  for (const QString& id : {kTilesDataLinkId, kTilesTermsLinkId, kTilesPrivacyLinkId}) {
    if (QWidget* proxy = line->paragraph()->focusProxyOf(id)) stops.push_back(proxy);
  }
  return stops;
}

}  // namespace

QString termsSiteBase() {
  // Removes every trailing slash, because the page paths appended later start with one: "site//"
  // becomes "site", and the terms page "site/terms/".
  QString base = EnvConfig::addressesOf(buildEnv()).webSiteUrl;
  while (base.endsWith(u'/')) base.chop(1);
  return base;
}

// `siteBase` must come without a trailing slash. Only the links carry an id and an address; the
// plain parts between them hold the spaces and punctuation.
std::vector<UrlTextPart> termsAgreementParts(bool showDataLine, const QString& siteBase, TermsWording wording) {
  std::vector<UrlTextPart> parts;
  if (showDataLine) {
    parts.push_back({u"Your songs stay on this device"_s, kTilesDataLinkId, siteBase + u"/your-data/"_s,
                     u"Opens "_s + siteBase + u"/your-data"_s + u" in your browser"_s});
    parts.push_back({u", with an encrypted backup only you can read. "_s});
  }
  parts.push_back({u"By "_s});
  parts.push_back({wording == TermsWording::joining ? u"joining"_s : u"signing in"_s});
  parts.push_back({u" you agree to the "_s});
  parts.push_back({u"Terms"_s, kTilesTermsLinkId, siteBase + u"/terms/"_s, u"Terms of Service"_s});
  parts.push_back({u" and "_s});
  parts.push_back({u"Privacy Policy"_s, kTilesPrivacyLinkId, siteBase + u"/privacy/"_s, u"Privacy Policy"_s});
  parts.push_back({u"."_s});
  return parts;
}

TermsAgreementLine::TermsAgreementLine(Qt::Alignment alignment, bool showDataLine, std::optional<QString> siteBase,
                                       TermsWording wording, QWidget* parent)
    : QWidget(parent), showDataLine_(showDataLine) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The default scheme only gives the paragraph a first style; the theme watcher below replaces
  // it. The argument of value_or is evaluated even when a site is given, so termsSiteBase() runs
  // in either case.
  paragraph_ = new UrlLinkParagraph(termsAgreementParts(showDataLine, siteBase.value_or(termsSiteBase()), wording),
                                    dialogCaptionStyle(ColorScheme{}), alignment, nullptr, this);
  layout->addWidget(paragraph_);
  watchTheme(this, [this](const AppTheme& theme) { applyTextStyle(paragraph_, dialogCaptionStyle(theme.scheme)); });
}

QWidget* TermsAgreementLine::firstLink() const {
  return paragraph_->focusProxyOf(showDataLine_ ? kTilesDataLinkId : kTilesTermsLinkId);
}

// heading_ reads options_, not the parameter, which has been moved from by then. This relies on
// options_ being declared before heading_ in the class.
SignInProviderTiles::SignInProviderTiles(SignInProviderTilesOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), heading_(options_.heading) {
  auto tile = [this](const QString& text, const QString& hint, QWidget* mark, Provider provider, const QString& key) {
    ProviderSignInButtonOptions o;
    o.name = text;
    o.tooltip = text;
    o.label = text;
    o.shortcutHint = hint;
    o.mark = mark;
    o.compact = true;
    o.onPressed = [this, provider] { choose(provider); };
    // Only the Google tile can take the initial focus or the host's focus node.
    if (provider == Provider::google) {
      o.autofocus = options_.autofocusGoogle;
      o.focusNode = options_.googleFocusNode;
    }
    // Created without a parent; adding the button to the row layout gives it one.
    auto* button = new ProviderSignInButton(std::move(o));
    button->setObjectName(key);
    return button;
  };
  google_ =
      tile(u"Sign in with Google"_s, u"G"_s, new GoogleGLogo(kTilesMarkSize), Provider::google, options_.googleKey);
  apple_ = tile(u"Sign in with Apple"_s, u"Shift+A"_s, new AppleLogo(kTilesMarkSize, QColor(Qt::black)),
                Provider::apple, options_.appleKey);
  // Kept in a local because this mark's colour follows the theme, while the other two marks are
  // not recoloured here.
  auto* envelope = new EmailMark(kTilesMarkSize);
  email_ = tile(u"Sign in with Email"_s, u"Shift+M"_s, envelope, Provider::email, options_.emailKey);

  auto* row = new QWidget;
  row->setObjectName(u"sign-in-tile-row"_s);
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  rowLayout->setSpacing(kTilesTileGap);
  // Equal stretch gives the three tiles the same share of the width.
  for (ProviderSignInButton* b : {google_, apple_, email_}) rowLayout->addWidget(b, 1);

  keys_ = new ShortcutLayer(this);
  // All three bindings below carry CallbackIntent, so they share this one action and differ only
  // in their callbacks.
  ActionScope::on(keys_).setAction(CallbackIntent, std::make_shared<CallbackIntentAction>());
  ShortcutMap bindings;
  // The keys must match the hint texts given to the tiles above: "G", "Shift+A" and "Shift+M".
  bindings.bind(KeyActivator{.key = Qt::Key_G}, CallbackIntent, [this] { choose(Provider::google); });
  bindings.bind(KeyActivator{.key = Qt::Key_A, .shift = true}, CallbackIntent, [this] { choose(Provider::apple); });
  bindings.bind(KeyActivator{.key = Qt::Key_M, .shift = true}, CallbackIntent, [this] { choose(Provider::email); });
  keys_->setBindings(std::move(bindings));

  auto* content = new QWidget;
  // Stacked order is heading, tiles, terms. Side by side, heading and terms fill the left half and
  // the tiles the right.
  if (!options_.sideBySide) {
    terms_ = new TermsAgreementLine(Qt::AlignHCenter, options_.showDataLine, options_.siteBase);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (heading_) {
      column->addWidget(heading_, 0, Qt::AlignLeft);
      column->addSpacing(kTilesStackGap);
    }
    column->addWidget(row);
    column->addSpacing(kTilesStackGap);
    column->addWidget(terms_);
  } else {
    terms_ = new TermsAgreementLine(Qt::AlignLeft, options_.showDataLine, options_.siteBase);
    auto* halves = new QHBoxLayout(content);
    halves->setContentsMargins(0, 0, 0, 0);
    halves->setSpacing(kTilesHalvesGap);
    auto* start = new QVBoxLayout;
    start->setContentsMargins(0, 0, 0, 0);
    start->setSpacing(0);
    if (heading_) {
      start->addWidget(heading_, 0, Qt::AlignLeft);
      start->addSpacing(kTilesStackGap);
    }
    start->addWidget(terms_);
    // Takes up the spare height, so heading and terms stay together at the top, level with the
    // tiles.
    start->addStretch(1);
    halves->addLayout(start, 1);
    halves->addWidget(row, 1, Qt::AlignTop);
  }
  keys_->setChild(content);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(keys_);

  // Must come after both branches, since the chain reads the links from terms_.
  chainTraversal();

  // applyTheme() cannot reach the envelope, which is local to this constructor, so its colour is
  // set beside each call, here and below.
  watchTheme(this, [this, envelope](const AppTheme& theme) {
    applyTheme(theme);
    envelope->setColor(theme.scheme.onPrimary);
  });
  // Built under a theme: coloured before the first show already.
  if (const AppTheme* theme = findThemeOf(this)) {
    applyTheme(*theme);
    envelope->setColor(theme->scheme.onPrimary);
  }
}

void SignInProviderTiles::applyTheme(const AppTheme& theme) {
  const bool dark = theme.isDark();
  const ColorScheme& s = theme.scheme;
  google_->setColors({.background = dark ? QColor(0x13, 0x13, 0x14) : QColor(Qt::white),
                      .foreground = dark ? QColor(Qt::white) : QColor(0x1F, 0x1F, 0x1F),
                      .border = dark ? QColor(0x8E, 0x91, 0x8F) : QColor(0x74, 0x77, 0x75)});
  // White with black in both themes; only a light theme adds a border, to set the white tile off
  // from its surroundings.
  apple_->setColors({.background = QColor(Qt::white),
                     .foreground = QColor(Qt::black),
                     .border = dark ? std::nullopt : std::optional<QColor>(outlineVariantOf(s))});
  // The ring takes the foreground colour so that it shows against the primary fill.
  email_->setColors({.background = s.primary, .foreground = s.onPrimary, .focusRing = s.onPrimary});
}

// beforeEach runs ahead of the provider's callback, and also when that callback is empty. Empty
// callbacks are skipped.
void SignInProviderTiles::choose(Provider provider) {
  if (options_.beforeEach) options_.beforeEach();
  switch (provider) {
    case Provider::google:
      if (options_.onGoogle) options_.onGoogle();
      return;
    case Provider::apple:
      if (options_.onApple) options_.onApple();
      return;
    case Provider::email:
      if (options_.onEmail) options_.onEmail();
      return;
  }
}

void SignInProviderTiles::placeBetweenTilesAndTerms(QWidget* control) {
  between_ = control;
  chainTraversal();
}

void SignInProviderTiles::chainTraversal() {
  // between_ is a QPointer, so a control that has been destroyed reads as null here and drops out
  // of the order.
  std::vector<QWidget*> order{google_, apple_, email_, between_.data()};
  for (QWidget* stop : tilesLinkStops(terms_)) order.push_back(stop);
  tilesChainTabOrder(order);
}

// setTabOrder() links only widgets of the same window, so a control placed before it shared a
// window with the tiles is linked at this point.
void SignInProviderTiles::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  chainTraversal();
}

}  // namespace qv
