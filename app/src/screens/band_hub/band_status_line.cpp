/*
 * Turns the facts about one band into a single status line: one function picks the rule, another
 * words it, and the widget rebuilds its content child to match. The constructor rebuilds once, and
 * each change signalled by the version gate rebuilds again. Being signed out also starts a watch
 * on unsent changes, which rewrites the label in place instead of rebuilding. These paths share
 * the current rule, so it must be set before the text is asked for.
 */
#include "screens/band_hub/band_status_line.h"

#include "core/background_task.h"
#include "core/listen_while_alive.h"
#include "db/exit_guard.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "repositories/repositories.h"
#include "screens/band_hub/band_detail_glyph.h"
#include "screens/band_hub/clamped_label.h"
#include "sync/local_sync_debt.h"
#include "ui/launch_external_url.h"
#include "ui/sync_status_row.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/text_button.h"
#include "updates/update_check_controller.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>

namespace qv {

namespace {

constexpr qreal kGlyphSize = 14;
constexpr qreal kTextSize = 12;
constexpr int kGlyphGap = 5;
constexpr int kTwoPaneLines = 4;
constexpr int kVersionLines = 2;

// The address is taken by value so the coroutine frame holds its own copy; a reference could
// dangle once the caller has returned.
QCoro::Task<> openPage(QWidget* context, QString address) { co_await launchExternalUrl(context, std::move(address)); }

}  // namespace

// The order is the priority, so moving a test changes what a band with several facts shows. A band
// that is syncOff and not serverBacked gives syncOff, since that test comes before deviceLocal.
// The version test also asks for serverBacked, so a device-local band is never told to update.
BandStatusRule bandStatusRule(const BandStatusFacts& facts) {
  if (facts.serverBacked && facts.belowMinimumVersion) return BandStatusRule::versionGated;
  if (facts.erased) return BandStatusRule::erased;
  if (facts.deletedByManager) return BandStatusRule::deletedByManager;
  if (facts.accessLost) return BandStatusRule::accessLost;
  if (facts.syncOff) return BandStatusRule::syncOff;
  if (!facts.serverBacked) return BandStatusRule::deviceLocal;
  // Without a sync status signedIn is not looked at: a signed-out band gives syncError or
  // cloudBand here. signedOut and syncRow therefore imply hasSyncStatus.
  if (!facts.hasSyncStatus) return facts.lastSyncFailed ? BandStatusRule::syncError : BandStatusRule::cloudBand;
  if (!facts.signedIn) return BandStatusRule::signedOut;
  return BandStatusRule::syncRow;
}

QString bandStatusText(BandStatusRule rule, const QString& bandName, const std::optional<QString>& managerName,
                       bool localDebt) {
  switch (rule) {
    case BandStatusRule::versionGated: return QStringLiteral("This version can no longer sync - update to continue");
    case BandStatusRule::erased:
      return bandName + QStringLiteral(" was deleted by its manager. Its songs have been removed from this device.");
    case BandStatusRule::deletedByManager:
      return managerName.value_or(QStringLiteral("The manager")) +
             QStringLiteral(" deleted this band. Your copy stays on this device.");
    case BandStatusRule::accessLost:
      return QStringLiteral("Your access to ") + bandName +
             QStringLiteral(" didn't carry over. Enter the band code to rejoin.");
    case BandStatusRule::syncOff: return QStringLiteral("No longer synced - kept on this device");
    case BandStatusRule::deviceLocal: return QStringLiteral("On this device only");
    case BandStatusRule::syncError: return QStringLiteral("Sync error - switch to this band to retry");
    case BandStatusRule::cloudBand: return QStringLiteral("Cloud band");
    case BandStatusRule::signedOut:
      return localDebt ? QStringLiteral("Not signed in · Changes waiting on this device")
                       : QStringLiteral("Not signed in");
    case BandStatusRule::syncRow: break;
  }
  return {};
}

BandStatusLine::BandStatusLine(BandStatusLineInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
  setObjectName(QStringLiteral("band-status-line"));
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  if (inputs_.versionGate) connect(inputs_.versionGate, &MinVersionGate::changed, this, [this] { rebuild(); });
  rebuild();
}

QString BandStatusLine::text() const {
  return rule_ == BandStatusRule::syncRow ? QString()
                                          : bandStatusText(rule_, inputs_.band.name, inputs_.managerName, localDebt_);
}

void BandStatusLine::rebuild() {
  BandStatusFacts facts = inputs_.facts;
  // The gate is asked afresh on each rebuild and overrides the belowMinimumVersion the caller put
  // in the facts; with no gate it becomes false.
  facts.belowMinimumVersion = inputs_.versionGate && inputs_.versionGate->belowMinimum();
  rule_ = bandStatusRule(facts);
  errorColour_ = rule_ == BandStatusRule::syncError;
  // Comes before the label is built, so a debt value delivered at once would already be in the
  // text() call below.
  if (rule_ == BandStatusRule::signedOut) watchLocalDebt();
  // Deleting the old row also clears the guarded label_, which is its descendant.
  delete content_;
  QWidget* content = nullptr;
  switch (rule_) {
    case BandStatusRule::versionGated: content = versionGated(); break;
    case BandStatusRule::erased: content = plainStatus(DetailGlyph::deleteForever, text(), false); break;
    case BandStatusRule::deletedByManager: content = plainStatus(DetailGlyph::deleteOutlined, text(), false); break;
    case BandStatusRule::accessLost: content = plainStatus(DetailGlyph::personOff, text(), false); break;
    case BandStatusRule::syncOff:
    case BandStatusRule::signedOut: content = plainStatus(DetailGlyph::cloudOff, text(), false); break;
    case BandStatusRule::deviceLocal: content = plainStatus(DetailGlyph::phone, text(), false); break;
    case BandStatusRule::syncError: content = plainStatus(DetailGlyph::cloudOffFilled, text(), true); break;
    case BandStatusRule::cloudBand: content = plainStatus(DetailGlyph::cloud, text(), false); break;
    case BandStatusRule::syncRow:
      content = new SyncStatusRow(inputs_.syncStatus, inputs_.retry, inputs_.syncHold, this);
      break;
  }
  content_ = content;
  layout()->addWidget(content);
}

QWidget* BandStatusLine::plainStatus(DetailGlyph glyph, const QString& text, bool error, std::optional<int> maxLines) {
  const AppTheme& theme = themeForPainting(this);
  const QColor colour = error ? theme.scheme.error : theme.scheme.onSurfaceVariant;
  TextStyle style{.size = kTextSize, .color = colour};
  auto* row = new QWidget(this);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(kGlyphGap);
  auto* label = new ClampedLabel(text, style, maxLines.value_or(inputs_.twoPane ? kTwoPaneLines : 0),
                                 inputs_.twoPane ? Qt::AlignRight : Qt::AlignLeft);
  label_ = label;
  label->setObjectName(QStringLiteral("band-status-text"));
  // The glyph sits on the middle of the first line.
  const qreal lineHeight = QFontMetricsF(label->font()).height();
  // With a line height of 18 the drop is (18 - 14) / 2 = 2; a line lower than the glyph gives 0
  // rather than a negative margin.
  const int drop = static_cast<int>(std::round(std::max(0.0, (lineHeight - kGlyphSize) / 2)));
  auto* glyphBox = new QWidget;
  auto* glyphFill = new QVBoxLayout(glyphBox);
  glyphFill->setContentsMargins(0, drop, 0, 0);
  auto* icon = new DetailGlyphView(glyph, kGlyphSize, colour);
  icon->setObjectName(QStringLiteral("band-status-glyph"));
  glyphFill->addWidget(icon);
  glyphFill->addStretch(1);
  // In two panes this stretch pushes glyph and text to the right edge; otherwise the label's own
  // stretch of 1 takes the spare width.
  if (inputs_.twoPane) line->addStretch(1);
  line->addWidget(glyphBox, 0, Qt::AlignTop);
  line->addWidget(label, inputs_.twoPane ? 0 : 1);
  return row;
}

// Reuses the plain row with a two-line cap in both layouts. The button joins that row, so it is
// deleted with it at the next rebuild.
QWidget* BandStatusLine::versionGated() {
  QWidget* row = plainStatus(DetailGlyph::cloudOff, text(), false, kVersionLines);
  auto* update = new TextButton(QStringLiteral("Update"), row);
  update->setObjectName(QStringLiteral("band-status-update"));
  setShortcutTooltip(update, {.message = QStringLiteral("Get the latest version")});
  const QString page = inputs_.downloadPage;
  connect(update, &QPushButton::clicked, this,
          [this, page] { runDetached(this, QStringLiteral("band hub download page"), openPage(this, page)); });
  row->layout()->addWidget(update);
  return row;
}

// Subscribes at most once: the flag is never reset, so going from signed out to gated and back
// adds no second listener. Without repositories localDebt_ stays false.
void BandStatusLine::watchLocalDebt() {
  if (debtWatched_ || !inputs_.repositories) return;
  debtWatched_ = true;
  listenWhileAlive<bool>(
      this,
      abandonWatchOnExit(QStringLiteral("band hub local sync debt"),
                         watchLocalSyncDebt(*inputs_.repositories, inputs_.band.id)),
      [this](const bool& debt) {
        if (debt == localDebt_) return;
        localDebt_ = debt;
        // The rule may have moved on while the watch runs. text() words the current rule, and only
        // signedOut looks at the debt, so other labels keep their text. label_ is null while the
        // sync row shows.
        if (label_) label_->setText(text());
      },
      reportWatchStreamError);
}

}  // namespace qv
