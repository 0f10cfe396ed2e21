/*
 * Lays out one band's detail column from a bundle of input values. The constructor works in one
 * pass: the section is decided first, then come the header, a switch button for a band that is not
 * current, an optional prompt and that section. header() also creates the status line and the
 * counts line, and either of its two layouts places the same pair. The counts line is the part
 * that changes by itself here: two watches each store one count and redraw the label. Free
 * functions hold the choices of section, logo label and rename right.
 */
#include "screens/band_hub/band_detail_pane.h"

#include "band/band_manager.h"
#include "core/listen_while_alive.h"
#include "db/exit_guard.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "repositories/repositories.h"
#include "repositories/setlist_repository.h"
#include "repositories/song_repository.h"
#include "screens/band_hub/band_detail_glyph.h"
#include "screens/band_hub/band_list_pane.h"
#include "screens/band_hub/clamped_label.h"
#include "ui/artwork/band_artwork.h"
#include "ui/artwork/editable_art_tile.h"
#include "ui/library/library_counts.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/section_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace qv {

namespace {

constexpr qreal kLogoRadius = 12;
constexpr int kHeaderGap = 8;
constexpr int kNameGap = 14;
constexpr int kBadgeGap = 4;
constexpr int kSwitchGap = 12;
constexpr int kSectionGap = 20;
constexpr int kPromptGap = 12;
constexpr qreal kCountsSize = 12;
constexpr int kNameLines = 2;
constexpr int kSwitchHeight = 36;
constexpr int kSwitchSidePadding = 16;

// The header's right column takes at most half the header's width.
class HeaderRow : public QWidget {
 public:
  // Stays null in the one-pane layout, where a resize then sets no cap. The guarded pointer also
  // turns null if the column is destroyed before the header.
  QPointer<QWidget> halfColumn;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // Taken anew at each resize, so the cap follows the window: a header 601 wide gives the column
    // at most 300.
    if (halfColumn) halfColumn->setMaximumWidth(width() / 2);
  }
};

// Both a missing builder and one that returns null end in an empty widget, so callers can name,
// parent and lay out the result without a null check.
QWidget* built(const std::function<QWidget*()>& builder) {
  QWidget* widget = builder ? builder() : nullptr;
  return widget ? widget : new QWidget;
}

QWidget* titledCard(const QString& title, QWidget* body) {
  SectionCardOptions options;
  options.title = title;
  return new SectionCard(std::move(options), body);
}

}  // namespace

bool bandDetailIsLocalOnly(const BandManager& manager, const Band& band) { return manager.isLocalOnly(band); }

// Local-only is tested first and outranks the other flags: with localOnly and syncOff both true
// the answer is still true.
bool bandDetailCanRename(bool localOnly, bool memberDevice, bool accessLost, bool syncOff, bool deletedByManager) {
  if (localOnly) return true;
  if (memberDevice || accessLost || syncOff) return false;
  return !deletedByManager;
}

QString bandLogoChangeLabel(const Band& band) {
  // A pending removal (-1) must be tested before the published revision. With logoRev 3 and
  // localLogoRev -1 the label is "Set band logo"; with logoRev 3 and localLogoRev 0 it is "Replace
  // band logo". A missing logoRev counts as 0.
  if (band.localLogoRev == -1) return QStringLiteral("Set band logo");
  if (band.logoRev.value_or(0) > 0 || band.localLogoRev > 0) return QStringLiteral("Replace band logo");
  return QStringLiteral("Set band logo");
}

BandCountsLine::BandCountsLine(std::shared_ptr<const Repositories> repositories, QString bandId,
                               std::optional<BandCounts> known, QWidget* parent)
    : QWidget(parent), repositories_(std::move(repositories)), bandId_(std::move(bandId)) {
  setObjectName(QStringLiteral("band-counts-line"));
  // Seeded before the first refresh(), so a rebuilt pane shows the earlier numbers at once instead
  // of a blank line.
  if (known) {
    songs_ = known->songs;
    setlists_ = known->setlists;
  }
  const AppTheme& theme = themeForPainting(parent ? parent : this);
  label_ = new ClampedLabel(QString(), TextStyle{.size = kCountsSize, .color = theme.scheme.onSurfaceVariant}, 1);
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(label_);
  refresh();
  watch();
}

void BandCountsLine::setBand(std::shared_ptr<const Repositories> repositories, QString bandId) {
  // Repositories are compared by pointer. For the same pair the running watches and the shown
  // counts are left alone.
  if (repositories == repositories_ && bandId == bandId_) return;
  repositories_ = std::move(repositories);
  bandId_ = std::move(bandId);
  // Forgotten before refresh(), so the old band's numbers give way to the blank line until both
  // new counts are in.
  songs_.reset();
  setlists_.reset();
  refresh();
  watch();
}

std::optional<BandCounts> BandCountsLine::counts() const {
  // Tests presence, not value: zero songs is a real count, while 12 songs without a setlist count
  // still gives nothing.
  if (!songs_ || !setlists_) return std::nullopt;
  return BandCounts{*songs_, *setlists_};
}

QString BandCountsLine::text() const { return label_->text(); }

void BandCountsLine::refresh() {
  const std::optional<BandCounts> known = counts();
  // The label takes setlists first and BandCounts holds songs first. Both are plain integers, so a
  // swap would compile and show the wrong numbers.
  label_->setText(known ? bandCountsLabel(static_cast<int>(known->setlists), static_cast<int>(known->songs))
                        : QStringLiteral(" "));
}

void BandCountsLine::watch() {
  // The owner of both subscriptions: dropping it ends them.
  delete watches_;
  // A child of the line, so the watches end with the line too, and no callback reaches it through
  // `this` afterwards.
  watches_ = new QObject(this);
  // Without repositories nothing is watched, and the line keeps its known counts or the single
  // space.
  if (!repositories_) return;
  // Each watch replaces only its own count. From known counts of 12 songs and 3 setlists, a first
  // answer of 13 songs shows 13 beside the old 3 until the setlist watch answers.
  listenWhileAlive<qint64>(
      watches_,
      abandonWatchOnExit(QStringLiteral("band hub song count"), repositories_->songs().watchActiveCount(bandId_)),
      [this](const qint64& count) {
        songs_ = count;
        refresh();
      },
      reportWatchStreamError);
  listenWhileAlive<qint64>(
      watches_,
      abandonWatchOnExit(QStringLiteral("band hub setlist count"), repositories_->setlists().watchActiveCount(bandId_)),
      [this](const qint64& count) {
        setlists_ = count;
        refresh();
      },
      reportWatchStreamError);
}

BandDetailSection bandDetailSection(const BandDetailPaneInputs& inputs) {
  // The order of the tests decides when several facts hold. A band that is not server-backed
  // ignores the other flags, and a band both deleted by its manager and without access gets no
  // section rather than "Rejoin".
  if (!isServerBacked(inputs.band)) return BandDetailSection::syncAndInvite;
  if (inputs.erased || inputs.deletedByManager) return BandDetailSection::none;
  if (inputs.accessLost || inputs.syncOff) return BandDetailSection::rejoin;
  return BandDetailSection::invite;
}

// section_ is computed from inputs_, not from the moved-from parameter, so inputs_ must stay
// declared before section_ in the class.
BandDetailPane::BandDetailPane(BandDetailPaneInputs inputs, QWidget* parent)
    : QScrollArea(parent), inputs_(std::move(inputs)), section_(bandDetailSection(inputs_)) {
  setObjectName(QStringLiteral("band-detail-scroll"));
  setFrameShape(QFrame::NoFrame);
  // The content follows the viewport's width; with the horizontal bar off, a narrow pane squeezes
  // the column instead of scrolling sideways.
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Built under the pane (the hub builds the pane under itself), so every
  // part takes the colours of the theme it is shown in.
  auto* content = new QWidget(this);
  content->setObjectName(QStringLiteral("band-detail"));
  auto* centring = new QHBoxLayout(content);
  centring->setContentsMargins(16, 12, 16, 20);
  centring->setSpacing(0);
  auto* column = new QWidget(content);
  column->setMaximumWidth(kBandDetailMaxWidth);
  column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The side stretches get room only once the column has reached its maximum width. In a 1000 wide
  // viewport the margins leave 968, the column takes 720 and each side gets 124.
  centring->addStretch(0);
  centring->addWidget(column, 1, Qt::AlignTop);
  centring->addStretch(0);
  setWidget(content);

  auto* fill = new QVBoxLayout(column);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->setSpacing(0);
  fill->addWidget(header(column));
  if (!inputs_.current) {
    auto* button = new QPushButton(QStringLiteral("Switch to this band"), column);
    button->setObjectName(QStringLiteral("band-detail-switch"));
    button->setProperty("buttonKind", QStringLiteral("filled"));
    button->setIcon(
        detailGlyphIcon(DetailGlyph::login, 18, themeForPainting(this).scheme.onPrimary, devicePixelRatioF()));
    button->setMinimumHeight(kSwitchHeight);
    // The size hint is read after text and icon are set, so both count. A hint of 150 gives a
    // minimum width of 182.
    button->setMinimumWidth(button->sizeHint().width() + 2 * kSwitchSidePadding);
    button->setEnabled(!inputs_.busy);
    setShortcutTooltip(button, {.message = QStringLiteral("Switch to this band"), .shortcut = QStringLiteral("Enter")});
    // inputs_ does not change after construction, so busy here is the value the pane was built
    // with. A missing onSwitch makes the click do nothing.
    connect(button, &QPushButton::clicked, this, [this] {
      if (!inputs_.busy && inputs_.onSwitch) inputs_.onSwitch();
    });
    switch_ = button;
    fill->addSpacing(kSwitchGap);
    fill->addWidget(button, 0, Qt::AlignLeft);
  }
  fill->addSpacing(kSectionGap);
  // The prompt is held back when access is lost, sync is off or the manager deleted the band. A
  // builder may also return null, and then the gap below is left out as well.
  if (inputs_.pendingContributor && !inputs_.accessLost && !inputs_.syncOff && !inputs_.deletedByManager &&
      inputs_.contributorPrompt) {
    if (QWidget* prompt = inputs_.contributorPrompt()) {
      prompt->setObjectName(QStringLiteral("band-detail-contributor-prompt"));
      fill->addWidget(prompt);
      fill->addSpacing(kPromptGap);
    }
  }
  QWidget* section = buildSection();
  // Builders may hand over a widget without a parent, so the column adopts it here. The object
  // name replaces whatever name the builder gave.
  section->setParent(column);
  section->setObjectName(QStringLiteral("band-detail-section"));
  fill->addWidget(section);
  fill->addStretch(1);

  if (inputs_.scrollOffset > 0) {
    const QPointer<BandDetailPane> self(this);
    const int offset = inputs_.scrollOffset;
    // Queued because a scroll bar clamps its value to its range, and the content has not been laid
    // out yet: an offset of 300 set now could end as 0.
    QMetaObject::invokeMethod(
        this,
        [self, offset] {
          if (self) self->verticalScrollBar()->setValue(offset);
        },
        Qt::QueuedConnection);
  }
}

QWidget* BandDetailPane::buildSection() {
  switch (section_) {
    case BandDetailSection::syncAndInvite:
      return titledCard(QStringLiteral("Sync & invite"), built(inputs_.gatedInviteDoor));
    case BandDetailSection::none: return new QWidget;
    case BandDetailSection::rejoin: return titledCard(QStringLiteral("Rejoin"), built(inputs_.rejoinSection));
    // The invite section is shown as built, without the titled card that the other two builders'
    // widgets get.
    case BandDetailSection::invite: return built(inputs_.inviteSection);
  }
  return new QWidget;
}

QWidget* BandDetailPane::logo(QWidget* parent) {
  auto* artwork = new BandArtwork(inputs_.band, kBandDetailLogoSize, kLogoRadius, false, {}, nullptr, parent);
  // Without a set handler the logo is plain artwork that offers no change or removal.
  if (!inputs_.onSetLogo) return artwork;
  auto* tile = new EditableArtTile(kBandDetailLogoSize, artwork, bandLogoChangeLabel(inputs_.band),
                                   QStringLiteral("Remove band logo"), inputs_.onSetLogo, inputs_.onRemoveLogo, parent);
  tile->setObjectName(QStringLiteral("band-detail-logo-tile"));
  tile->setEnabled(!inputs_.busy);
  return tile;
}

QWidget* BandDetailPane::header(QWidget* parent) {
  const AppTheme& theme = themeForPainting(parent);
  // header() stores the status line and the counts line in members, so it is meant to run once per
  // pane. A second call would leave the accessors pointing at the newer pair.
  auto* header = new HeaderRow;
  header->setParent(parent);
  header->setObjectName(QStringLiteral("band-detail-header"));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  QWidget* logoView = logo(header);
  row->addWidget(logoView, 0, Qt::AlignTop);
  row->addSpacing(kHeaderGap);

  BandStatusLineInputs status;
  status.band = inputs_.band;
  status.facts = {.serverBacked = isServerBacked(inputs_.band),
                  .erased = inputs_.erased,
                  .deletedByManager = inputs_.deletedByManager,
                  .accessLost = inputs_.accessLost,
                  .syncOff = inputs_.syncOff,
                  .hasSyncStatus = inputs_.syncStatus != nullptr,
                  .lastSyncFailed = inputs_.lastSyncFailed,
                  .signedIn = inputs_.signedIn};
  status.managerName = inputs_.managerName;
  status.twoPane = inputs_.twoPane;
  status.repositories = inputs_.repositories;
  status.versionGate = inputs_.versionGate;
  status.syncStatus = inputs_.syncStatus;
  // The retry handler stays empty unless a new sync is allowed, even when onReSync itself was
  // given.
  if (inputs_.canReSync) status.retry = inputs_.onReSync;
  status.syncHold = inputs_.syncHold;
  status.downloadPage = inputs_.downloadPage;
  status_ = new BandStatusLine(std::move(status), header);
  counts_ = new BandCountsLine(inputs_.repositories, inputs_.band.id, inputs_.knownCounts, header);

  auto* texts = new QWidget(header);
  // Two panes put name and counts at the left, status and badge at the right. One pane stacks
  // badge, status and counts, and leaves the name out of this header.
  if (inputs_.twoPane) {
    auto* split = new QHBoxLayout(texts);
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(kHeaderGap);
    auto* left = new QVBoxLayout;
    left->setSpacing(0);
    auto* name =
        new ClampedLabel(inputs_.band.name, theme.text.titleLarge.withColor(theme.scheme.onSurface), kNameLines);
    name->setObjectName(QStringLiteral("band-detail-name"));
    left->addWidget(name);
    left->addWidget(counts_);
    left->addSpacing(kNameGap);
    left->addStretch(1);
    split->addLayout(left, 1);
    auto* right = new QWidget(texts);
    auto* rightFill = new QVBoxLayout(right);
    rightFill->setContentsMargins(0, 0, 0, 0);
    rightFill->setSpacing(0);
    rightFill->addWidget(status_);
    if (inputs_.current) {
      rightFill->addSpacing(kBadgeGap);
      QLabel* badge = hubCurrentBadge(QStringLiteral("Current band"), header);
      badge->setObjectName(QStringLiteral("band-detail-current"));
      rightFill->addWidget(badge, 0, Qt::AlignRight);
    }
    rightFill->addStretch(1);
    // The column has stretch 0 and takes its own width up to the half that HeaderRow allows; the
    // left side gets the rest.
    header->halfColumn = right;
    split->addWidget(right, 0);
  } else {
    auto* stack = new QVBoxLayout(texts);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    if (inputs_.current) {
      QLabel* badge = hubCurrentBadge(QStringLiteral("Current band"), header);
      badge->setObjectName(QStringLiteral("band-detail-current"));
      stack->addWidget(badge, 0, Qt::AlignLeft);
      stack->addSpacing(kBadgeGap);
    }
    stack->addWidget(status_);
    stack->addWidget(counts_);
    stack->addSpacing(kNameGap);
  }
  row->addWidget(texts, 1);
  row->addSpacing(kHeaderGap);
  if (inputs_.manageMenu) {
    // Either a missing builder or a null menu leaves the place empty, though the gap before it
    // stays.
    if (QWidget* menu = inputs_.manageMenu()) row->addWidget(menu, 0, Qt::AlignTop);
  }
  return header;
}

}  // namespace qv
