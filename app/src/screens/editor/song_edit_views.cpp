// The song editor's layout: the top bar, the pills with the artwork tile,
// the title and artist fields, the banner, the chart field and the preview.

#include "chordpro/chordpro_parser.h"
#include "keyboard/key_texts.h"
#include "keyboard/one_shot_timers.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "menu/global_menu_button.h"
#include "menu/global_menu_controller.h"
#include "menu/screen_shortcuts.h"
#include "records/song.h"
#include "repositories/repositories.h"
#include "screens/editor/chord_pro_editing_controller.h"
#include "screens/editor/chord_pro_intellisense.h"
#include "screens/editor/song_edit_screen.h"
#include "screens/editor/song_edit_texts.h"
#include "ui/artwork/editable_art_tile.h"
#include "ui/artwork/generated_art.h"
#include "ui/artwork/song_artwork.h"
#include "ui/chart/chord_pro_view.h"
#include "ui/chart/section_heading.h"
#include "ui/chrome/app_top_bar.h"
#include "ui/chrome/top_nav_buttons.h"
#include "ui/foundation/plain_text.h"
#include "ui/keyboard/text_entry_guard.h"
#include "ui/metadata_pill.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/players/player_scopes.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/pill_flow_layout.h"
#include "ui/widgets/theme_watch.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include "screens/editor/chart_text_field.h"

using namespace Qt::StringLiterals;

namespace qv {

namespace {

constexpr int kDetailsMaxWidth = 880;
constexpr int kPillGap = 6;
constexpr int kArtTileSize = 40;
constexpr int kDetailsBarHeight = 28;
constexpr qreal kChartFontSize = 13;
// Given only to the local audio and PDF pills, whose text can be a file name of any length.
constexpr int kPillLabelMaxWidth = 160;

constexpr qreal kTopBarIconSize = 24;
constexpr qreal kBannerIconSize = 16;
constexpr int kDetailsBarIconSize = 16;
constexpr qreal kDetailsBarFontSize = 11;

// The top bar's title: one line, cut with an ellipsis when the bar is
// narrow; as wide as its text otherwise.
class EditorTitle final : public QLabel {
 public:
  EditorTitle() { setTextFormat(Qt::PlainText); }
  // The four extra pixels leave the text some slack, so that at its preferred width it is not cut
  // by the eliding in paintEvent.
  QSize sizeHint() const override {
    return {QFontMetrics(font()).horizontalAdvance(text()) + 4, QFontMetrics(font()).height()};
  }
  // A minimum width of zero lets the top bar squeeze the title below the width of its text;
  // QLabel's own minimum would hold the bar open.
  QSize minimumSizeHint() const override { return {0, QFontMetrics(font()).height()}; }

 protected:
  // Painted by hand because QLabel clips a line that is too long and adds no ellipsis. The text is
  // cut for the current width at each paint, so a resize needs no further work.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font()).elidedText(text(), Qt::ElideRight, width()));
  }
};

// The lookup's hint is read at the time of the call, so the placeholder has to be set again when
// that hint changes, as refreshLookupLabels does.
QString chartHintText(const ChartLookup& lookup) {
  const QString find = lookup.findLyricsHint();
  return u"Type or paste a chart - Ultimate Guitar, Genius, OnSong, lyrics,\n"
         u"or a Spotify/YouTube link. Everything converts automatically.\n\n"_s +
         find + u"\nThe ? button opens the ChordPro guide - directives, tabs and more."_s;
}

// A pill's options with every field defaulted, so that a pill names only
// what it sets.
struct PillSpec {
  QString text{};
  std::optional<ViewIcon> icon{};
  std::function<void()> onTap{};
  std::function<void()> onRemove{};
  std::optional<QString> tooltip{};
  std::optional<QString> tooltipShortcut{};
  std::optional<QString> warning{};
  bool emphasised = false;
  std::optional<qreal> maxWidth{};

  // Copies field by field: an option added to PillSpec has to be copied here too, or the pill
  // silently gets the default of MetadataPillOptions.
  MetadataPillOptions options() const {
    MetadataPillOptions o;
    o.text = text;
    o.icon = icon;
    o.onTap = onTap;
    o.onRemove = onRemove;
    o.tooltip = tooltip;
    o.tooltipShortcut = tooltipShortcut;
    o.warning = warning;
    o.emphasised = emphasised;
    o.maxWidth = maxWidth;
    return o;
  }
};

// What makes a pill look and act as it does; a pill is rebuilt only when
// this changes, so that it keeps the focus otherwise.
QString pillSignature(const MetadataPillOptions& o) {
  return o.text + u'\x1f' + o.tooltip.value_or(QString()) + u'\x1f' + o.tooltipShortcut.value_or(QString()) + u'\x1f' +
         o.warning.value_or(QString()) + u'\x1f' + (o.emphasised ? u'1' : u'0') + (o.onRemove ? u'1' : u'0');
}

}  // namespace

// Builds the widget tree and leaves the state-dependent parts empty: refreshPills and refreshArt
// fill the pill row and the art host, and refresh sets texts and visibility. The text signals are
// connected near the end, when the widgets that refresh touches exist. Callers must run this
// before any of the refresh methods, which use these pointers unchecked.
void SongEditScreen::buildViews() {
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  content_ = new QWidget();
  content_->setObjectName(u"song-edit-content"_s);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildTopBar());
  // The import's status chip, under the header while there is one.
  statusHost_ = new QWidget(content_);
  statusHost_->setObjectName(u"song-status-host"_s);
  auto* statusColumn = new QVBoxLayout(statusHost_);
  statusColumn->setContentsMargins(12, 4, 12, 0);
  statusHost_->setVisible(false);
  column->addWidget(statusHost_);

  bodyStack_ = new QStackedWidget(content_);
  editBody_ = new QWidget();
  editBody_->setObjectName(u"song-edit-body"_s);
  auto* body = new QVBoxLayout(editBody_);
  body->setContentsMargins(12, 8, 12, 12);
  body->setSpacing(0);

  auto* details = new QWidget(editBody_);
  details->setObjectName(u"song-details"_s);
  // The cap applies to the details only; the banner and the chart field below may use the whole
  // width.
  details->setMaximumWidth(kDetailsMaxWidth);
  auto* detailsColumn = new QVBoxLayout(details);
  detailsColumn->setContentsMargins(0, 0, 0, 0);
  detailsColumn->setSpacing(0);

  detailsBar_ = new QPushButton(u"Song details"_s, details);
  static_cast<QPushButton*>(detailsBar_)->setIconSize(QSize(kDetailsBarIconSize, kDetailsBarIconSize));
  QFont detailsFont = detailsBar_->font();
  detailsFont.setPointSizeF(kDetailsBarFontSize);
  detailsBar_->setFont(detailsFont);
  detailsBar_->setObjectName(u"song-details-bar"_s);
  detailsBar_->setFixedHeight(kDetailsBarHeight);
  detailsBar_->setAccessibleName(u"Show song details (hides keyboard)"_s);
  static_cast<QPushButton*>(detailsBar_)->setFlat(true);
  // Giving up the focus is what the bar does about the keyboard; the pills come back when refresh
  // next runs with keyboardInset_ at 0.
  connect(static_cast<QPushButton*>(detailsBar_), &QPushButton::clicked, this, [this] { takeFocusAway(); });
  detailsColumn->addWidget(detailsBar_);

  auto* pillsLine = new QWidget(details);
  pillsLine->setObjectName(u"song-pills-line"_s);
  auto* pillsLineLayout = new QHBoxLayout(pillsLine);
  pillsLineLayout->setContentsMargins(0, 0, 0, 0);
  pillsLineLayout->setSpacing(8);
  // The row holds just the guide button at this point. Its layout is the PillFlowLayout that
  // refreshPills casts to, so the two must stay in step.
  pillsRow_ = buildPills();
  pillsRow_->setParent(pillsLine);
  pillsLineLayout->addWidget(pillsRow_, 1, Qt::AlignVCenter);
  artHost_ = new QWidget(pillsLine);
  artHost_->setObjectName(u"song-art-host"_s);
  // The fixed size holds the tile's place, so the row does not shift while refreshArt replaces the
  // tile.
  artHost_->setFixedSize(kArtTileSize, kArtTileSize);
  // A layout built with a widget as its parent installs itself there, which is why
  // artHost_->layout() finds it on the next line and in refreshArt.
  new QHBoxLayout(artHost_);
  artHost_->layout()->setContentsMargins(0, 0, 0, 0);
  pillsLineLayout->addWidget(artHost_, 0, Qt::AlignTop);
  detailsColumn->addWidget(pillsLine);
  pillsLine_ = pillsLine;

  youtubeHint_ = plainLabel(primaryCombo(u"Shift+Y"_s) + u" to find the video"_s, details);
  youtubeHint_->setObjectName(u"song-youtube-hint"_s);
  youtubeHint_->setAlignment(Qt::AlignRight);
  youtubeHint_->setContentsMargins(0, 4, 0, 0);
  detailsColumn->addWidget(youtubeHint_);

  titleRowView_ = new QWidget(details);
  titleRowView_->setObjectName(u"song-title-row"_s);
  auto* titleRow = new QHBoxLayout(titleRowView_);
  titleRow->setContentsMargins(0, 8, 0, 0);
  titleRow->setSpacing(8);
  // The field and the error label are made without this box as parent; adding them to its layout
  // hands them over to it. A null `error` leaves that line out, as for the artist.
  auto labelled = [this](const QString& label, QLineEdit* field, QLabel* error) {
    auto* box = new QWidget(titleRowView_);
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(0, 0, 0, 0);
    boxColumn->setSpacing(2);
    boxColumn->addWidget(plainLabel(label, box));
    boxColumn->addWidget(field);
    if (error) boxColumn->addWidget(error);
    return box;
  };
  titleField_ = new QLineEdit();
  titleField_->setObjectName(u"song-title-field"_s);
  titleField_->setAccessibleName(u"Title"_s);
  artistField_ = new QLineEdit();
  artistField_->setObjectName(u"song-artist-field"_s);
  artistField_->setAccessibleName(u"Artist"_s);
  titleErrorView_ = plainLabel(QString());
  titleErrorView_->setObjectName(u"song-title-error"_s);
  // Title and artist share the width 3 to 2: with 508 pixels and the gap of 8, about 300 go to the
  // title and 200 to the artist.
  titleRow->addWidget(labelled(u"Title"_s, titleField_, titleErrorView_), 3);
  titleRow->addWidget(labelled(u"Artist"_s, artistField_, nullptr), 2);
  detailsColumn->addWidget(titleRowView_);
  // Beside a stretch rather than aligned left: the layout asks an aligned
  // item its height at the whole row's width, past the details' maximum
  // width, so pills wrapping at that maximum lost their second row.
  auto* detailsRow = new QHBoxLayout();
  detailsRow->setContentsMargins(0, 0, 0, 0);
  detailsRow->addWidget(details);
  detailsRow->addStretch(1);
  body->addLayout(detailsRow);
  details->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  body->addSpacing(8);

  banner_ = new QWidget(editBody_);
  banner_->setObjectName(u"song-sync-banner"_s);
  auto* bannerRow = new QHBoxLayout(banner_);
  bannerRow->setContentsMargins(0, 0, 0, 6);
  bannerRow->setSpacing(6);
  bannerRow->addWidget(new IconView(ViewIcon::cloudSync, kBannerIconSize, std::nullopt, banner_));
  QLabel* bannerText =
      plainLabel(u"Changed on another device. Save keeps your version; theirs becomes a conflicted copy."_s, banner_);
  bannerText->setObjectName(u"song-sync-banner-text"_s);
  // The Ignored policy drops the label's own width hints, so this long sentence cannot force the
  // page wider; the stretch gives it the room that is left.
  bannerText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  bannerRow->addWidget(bannerText, 1);
  auto* reload = new QPushButton(u"Reload"_s, banner_);
  reload->setObjectName(u"song-sync-reload"_s);
  reload->setFlat(true);
  setShortcutTooltip(reload, {.message = u"Reload from sync"_s});
  // The task is created inside the click handler, so each click starts a new reload and nothing
  // runs while the view is built.
  connect(reload, &QPushButton::clicked, this, [this] { run(u"Reload from sync"_s, reloadIncomingSong()); });
  bannerRow->addWidget(reload);
  body->addWidget(banner_);

  QLabel* chartLabel = plainLabel(u"ChordPro chart"_s, editBody_);
  body->addWidget(chartLabel);
  chartField_ = new ChartTextField();
  chartField_->setObjectName(u"song-chart-field"_s);
  chartField_->setAccessibleName(u"ChordPro chart"_s);
  chartField_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Tab leaves the chart along the chain that applyFocusOrder sets, instead of typing a tab
  // character.
  chartField_->setTabChangesFocus(true);
  QFont mono(u"JetBrains Mono"_s);
  // setFamilies replaces the whole list, so the first choice is named again; the others are tried
  // in order where a font is not installed.
  mono.setFamilies({u"JetBrains Mono"_s, u"Consolas"_s, u"Menlo"_s, u"Courier New"_s, u"monospace"_s});
  mono.setStyleHint(QFont::Monospace);
  // Each character shown as typed, without the font's ligatures; Latin
  // text then needs no shaping, which was most of laying out a long chart.
  mono.setStyleStrategy(QFont::PreferNoShaping);
  mono.setPointSizeF(kChartFontSize);
  chartField_->setFont(mono);
  chartField_->setPlaceholderText(chartHintText(*lookup_));
  // Starts with default colours; the theme callback below supplies the real ones.
  controller_ = new ChordProEditingController(chartField_->document(), ChartStyleColours{});
  // The inset is passed as a function because keyboardInset_ changes while the editor is open; a
  // plain number would stay at its value from this moment.
  intellisense_ = new ChordProIntellisense(chartField_, systemTimers(),
                                           {.notation = notation_, .bottomInset = [this] { return keyboardInset_; }});
  // Colours set by hand do not follow a theme change, so each of them is set again in this
  // callback. The two error labels share one palette, and the details bar's icon is made anew
  // because its colour is part of the picture.
  watchTheme(this, [this](const AppTheme& theme) {
    controller_->setColours(ChartStyleColours::of(theme, sectionHeadingThemeName(this)));
    QPalette palette = titleErrorView_->palette();
    palette.setColor(QPalette::WindowText, theme.scheme.error);
    titleErrorView_->setPalette(palette);
    chartError_->setPalette(palette);
    QPalette muted = detailsBar_->palette();
    muted.setColor(QPalette::ButtonText, theme.scheme.onSurfaceVariant);
    detailsBar_->setPalette(muted);
    static_cast<QPushButton*>(detailsBar_)
        ->setIcon(viewIconOf(ViewIcon::keyboardHide, kDetailsBarIconSize, theme.scheme.onSurfaceVariant,
                             detailsBar_->devicePixelRatioF()));
  });
  // Sends the chart's focus changes to eventFilter, which refreshes the screen on them.
  chartField_->installEventFilter(this);
  body->addWidget(chartField_, 1);
  chartError_ = plainLabel(QString(), editBody_);
  chartError_->setObjectName(u"song-chart-error"_s);
  body->addWidget(chartError_);

  // The order of the two pages matters: refresh selects them by number, 0 for this guarded edit
  // body and 1 for the preview.
  bodyStack_->addWidget(new TextEntryShortcutGuard(editBody_, false));
  previewHost_ = new QWidget();
  previewHost_->setObjectName(u"song-preview"_s);
  auto* previewLayout = new QVBoxLayout(previewHost_);
  previewLayout->setContentsMargins(0, 0, 0, 0);
  previewView_ = new ChordProView(previewHost_);
  previewLayout->addWidget(previewView_);
  bodyStack_->addWidget(previewHost_);
  column->addWidget(bodyStack_, 1);

  // Typing a title clears its error at once. While refreshing_ is set the handler does nothing, so
  // a text set during that time neither clears the error nor starts a refresh.
  connect(titleField_, &QLineEdit::textChanged, this, [this] {
    if (refreshing_) return;
    titleError_.reset();
    refresh();
  });
  connect(artistField_, &QLineEdit::textChanged, this, [this] {
    if (!refreshing_) refresh();
  });
  connect(chartField_, &QTextEdit::textChanged, this, [this] { onChartTextChanged(); });

  ScreenShortcutsSpec spec = shortcutsSpec();
  // The shortcuts object wraps content_, which had no parent until now, and is the one widget in
  // the outer layout; through it the whole editor becomes part of this screen.
  shortcuts_ = new ScreenShortcuts(std::move(spec), content_, this);
  fill->addWidget(shortcuts_);
}

// The lookup's wording appears in three places, which are brought up to date together: the
// shortcuts, the chart's placeholder and, through refresh, the find-chords pill. That pill's
// signature holds its label and tooltip, so new wording rebuilds it.
void SongEditScreen::refreshLookupLabels() {
  registerShortcuts();
  chartField_->setPlaceholderText(chartHintText(*lookup_));
  refresh();
}

// Keeps pointers to the title, the two buttons and their icons, because refresh changes them in
// place instead of building the bar again.
QWidget* SongEditScreen::buildTopBar() {
  auto* title = new EditorTitle();
  title->setObjectName(u"song-edit-title"_s);
  QFont titleFont = title->font();
  titleFont.setPointSizeF(15);
  titleFont.setWeight(QFont::DemiBold);
  title->setFont(titleFont);
  topTitle_ = title;
  previewIcon_ = new IconView(ViewIcon::visibility, kTopBarIconSize);
  auto* preview = new NavToggleButton(
      {.iconView = previewIcon_, .label = u"Preview"_s, .shortcut = u"F8 (hold)"_s, .action = [this] {
         setPreviewing(!previewing_);
       }});
  preview->setObjectName(u"song-preview-toggle"_s);
  previewButton_ = preview;
  // saveIcon_ is assigned inside the initialiser so that the button and the member share one icon;
  // refresh recolours it through the member.
  auto* saveButton = new NavToggleButton({.iconView = saveIcon_ = new IconView(ViewIcon::check, kTopBarIconSize),
                                          .label = u"Save"_s,
                                          .shortcut = primaryCombo(u"Enter"_s),
                                          .action = [this] { save(); }});
  saveButton->setObjectName(u"song-save-button"_s);
  saveButton_ = saveButton;
  auto* menu = new GlobalMenuButton(GlobalMenuController::instance(), FirstRunCoachTour::instance());
  // Closing the page through Back tells the tour its stop is done.
  auto* back = new TopNavBackButton([this] {
    FirstRunCoachTour::instance().notifyAdvance(CoachMarkStopId::chartEditorBack);
    handleEscape();
  });
  back->setObjectName(u"song-edit-back"_s);
  // The target wraps the back button and takes its place in the bar, so hiding backTarget_ in
  // refresh hides the button as well.
  auto* target = new CoachMarkTarget(FirstRunCoachTour::instance(), CoachMarkStopId::chartEditorBack, back);
  backTarget_ = target;
  return new AppTopBar({.title = topTitle_, .actions = {preview, saveButton, menu}, .backButton = target});
}

// Makes only what is permanent. refreshPills inserts each pill at an index counted from 0, ahead
// of the guide button, which therefore stays last in the row.
QWidget* SongEditScreen::buildPills() {
  auto* row = new QWidget();
  row->setObjectName(u"song-pills"_s);
  auto* flow = new PillFlowLayout(kPillGap, row);
  guideButton_ = new IconButton(ViewIcon::helpOutline, 18, 6, std::nullopt, row);
  guideButton_->setObjectName(u"song-guide-button"_s);
  guideButton_->setFixedSize(30, 30);
  setShortcutTooltip(guideButton_, {.message = u"ChordPro guide (opens the user guide)"_s});
  connect(static_cast<IconButton*>(guideButton_), &QAbstractButton::clicked, this,
          [this] { run(u"ChordPro guide"_s, openChordProGuide()); });
  flow->addWidget(guideButton_);
  return row;
}

MetadataPill* SongEditScreen::pill(const QString& name) const { return pills_.value(name); }

// Lists the pills the present state calls for, then matches that list with the pills on screen.
// The order of the entries is the order in the row. A pill is known by its name, which is its key
// in pills_ and is used again in focusOrder, so a renamed or added pill needs the same name there.
void SongEditScreen::refreshPills() {
  auto* flow = static_cast<PillFlowLayout*>(pillsRow_->layout());
  struct Entry {
    QString name;
    bool shown;
    PillSpec spec;
  };
  const bool existing = baseSong_.has_value();
  const std::optional<QString> key = keyText();
  const std::optional<QString> tempo = tempoText();
  const bool tagsBlank = tags_.trimmed().isEmpty();
  // Wraps an action so that its task is created on the tap; calling `action` here would start
  // every dialog during a refresh.
  auto tap = [this](QString what, std::function<QCoro::Task<>()> action) {
    return [this, what, action] { run(what, action()); };
  };
  std::vector<Entry> entries;
  // The label uses the key as displayed but the warning tests the storage form, so the warning
  // does not come and go with the notation.
  entries.push_back({u"key"_s,
                     true,
                     {.text = keyPillLabel(key),
                      .onTap = tap(u"Key dialog"_s, [this] { return openKeyDialog(); }),
                      .tooltip = u"Edit key"_s,
                      .tooltipShortcut = primaryCombo(u"K"_s),
                      .warning = keyPillWarning(storageKey())}});
  entries.push_back({u"tempo"_s,
                     true,
                     {.text = tempoPillLabel(tempo),
                      .onTap = tap(u"Tempo dialog"_s, [this] { return openTempoDialog(); }),
                      .tooltip = u"Edit tempo"_s,
                      .tooltipShortcut = primaryCombo(u"M"_s),
                      .warning = tempoPillWarning(tempo)}});
  entries.push_back({u"capo"_s,
                     true,
                     {.text = capoPillLabel(songCapo_),
                      .onTap = tap(u"Capo dialog"_s, [this] { return openCapoDialog(); }),
                      .tooltip = u"Edit song capo"_s}});
  // Once there are tags, the tooltip lists them and the shortcut is left out; without tags it says
  // how to add some.
  entries.push_back({u"tags"_s,
                     true,
                     {.text = tagsPillLabel(tags_),
                      .onTap = tap(u"Tags dialog"_s, [this] { return editTags(); }),
                      .tooltip = tagsBlank ? u"Edit tags"_s : tags_,
                      .tooltipShortcut = tagsBlank ? std::optional<QString>(primaryCombo(u"G"_s)) : std::nullopt,
                      .emphasised = !tagsBlank}});
  entries.push_back({u"find-chords"_s,
                     true,
                     {.text = lookup_->ugImportEnabled() ? u"Ultimate Guitar"_s : lookup_->commandLabel(),
                      .icon = ViewIcon::travelExplore,
                      .onTap = [this] { run(u"Chart lookup"_s, lookup_->findLyrics()); },
                      .tooltip = lookup_->commandLabel(),
                      .tooltipShortcut = primaryCombo(u"F"_s)}});
  // Adds one link pill. A link of blanks counts as none: no remove action, no emphasis, and the
  // edit tooltip with its keys. With a link the tooltip is the link itself, without keys. A fixed
  // tooltip replaces both texts and keeps the keys in either case.
  auto linkPill = [&](const QString& name, const QString& label, ViewIcon icon, const std::optional<QString>& link,
                      const QString& editTooltip, const QString& keys, std::function<QCoro::Task<>()> edit,
                      std::function<void()> clear, const std::optional<QString>& fixedTooltip = std::nullopt) {
    const bool has = link && !link->trimmed().isEmpty();
    entries.push_back({name,
                       true,
                       {.text = label,
                        .icon = icon,
                        .onTap = tap(label, std::move(edit)),
                        .onRemove = has ? clear : std::function<void()>(),
                        .tooltip = fixedTooltip ? *fixedTooltip : (has ? *link : editTooltip),
                        .tooltipShortcut = fixedTooltip || !has ? std::optional<QString>(keys) : std::nullopt,
                        .emphasised = has}});
  };
  linkPill(
      u"youtube"_s, u"YouTube"_s, ViewIcon::smartDisplay, youtubeUrl_, u"Edit YouTube link"_s, primaryCombo(u"Y"_s),
      [this] { return editYoutubeLink(); }, [this] { setYoutubeUrl(std::nullopt); });
  linkPill(
      u"spotify"_s, u"Spotify"_s, ViewIcon::album, spotifyUrl_, u"Edit Spotify link"_s, primaryCombo(u"S"_s),
      [this] { return editSpotifyLink(); }, [this] { setSpotifyUrl(std::nullopt); });
  // The empty edit tooltip is never shown, because the fixed tooltip at the end goes before it.
  linkPill(
      u"shared-audio"_s, u"Shared audio"_s, ViewIcon::audiotrackOutlined, audioUrl_, QString(), primaryCombo(u"D"_s),
      [this] { return editAudioUrl(); }, [this] { setAudioUrl(std::nullopt); },
      u"Shared audio: plays on every bandmate's device"_s);
  const bool hasLocal = localAudio_.has_value();
  // Shown only for an existing song, and only after its local audio has been loaded, so "Attach
  // audio" does not appear briefly for a song that has a file.
  entries.push_back(
      {u"local-audio"_s,
       existing && localAudioLoaded_,
       {.text = hasLocal ? localAudio_->fileName : u"Attach audio"_s,
        .icon = ViewIcon::audiotrack,
        .onTap = tap(u"Attach audio"_s, [this] { return pickLocalAudio(); }),
        .onRemove = hasLocal ? std::function<void()>([this] { run(u"Clear local audio"_s, clearLocalAudio()); })
                             : std::function<void()>(),
        .tooltip = hasLocal ? localAudio_->fileName : u"Attach audio file: this device only"_s,
        .tooltipShortcut = primaryCombo(u"T"_s),
        .emphasised = hasLocal,
        .maxWidth = kPillLabelMaxWidth}});
  // A staged file goes before the stored one, and a cleared stored chart counts as absent. With
  // "a.pdf" stored the pill reads "a.pdf"; staging "b.pdf" makes it "b.pdf"; clearing with nothing
  // staged brings back "PDF chart".
  const std::optional<QString> pdfName = stagedPdf_ ? std::optional<QString>(stagedPdf_->name)
                                         : (!pdfCleared_ && storedPdfChart_)
                                             ? std::optional<QString>(storedPdfChart_->fileName)
                                             : std::nullopt;
  // True in just the cases where pdfName has a value, so the remove action and the emphasis come
  // and go together.
  const bool pdfRemovable = stagedPdf_ || (storedPdfChart_ && !pdfCleared_);
  entries.push_back(
      {u"pdf-chart"_s,
       pdfChartLoaded_,
       {.text = pdfName.value_or(u"PDF chart"_s),
        .icon = ViewIcon::pictureAsPdf,
        .onTap = tap(u"Attach PDF chart"_s, [this] { return pickPdfChart(); }),
        .onRemove = pdfRemovable ? std::function<void()>([this] { clearPdfChart(); }) : std::function<void()>(),
        .tooltip = pdfName.value_or(u"Use a PDF as this chart"_s),
        .emphasised = pdfName.has_value(),
        .maxWidth = kPillLabelMaxWidth}});
  // Offered only until the song exists: neither an opened song nor a new one that has been saved
  // gets this pill.
  entries.push_back({u"import"_s,
                     !existing && !savedSong_,
                     {.text = u"Import"_s,
                      .icon = ViewIcon::fileOpen,
                      .onTap = [this] { run(u"Chart file pick"_s, pickChartFile()); },
                      .tooltip = u"Import a chart file"_s,
                      .tooltipShortcut = primaryCombo(u"I"_s)}});

  // Counts the shown pills only, so it is the position in the row. If only the tempo changes, the
  // key pill is kept at 0, the tempo pill is replaced at 1, and the capo pill is kept at 2.
  int index = 0;
  for (Entry& entry : entries) {
    MetadataPill* current = pills_.value(entry.name);
    if (!entry.shown) {
      if (current) {
        pills_.remove(entry.name);
        flow->removeWidget(current);
        // Deleted later, not at once, because this refresh may be running inside that pill's own
        // click.
        current->deleteLater();
      }
      continue;
    }
    MetadataPillOptions options = entry.spec.options();
    const QString signature = pillSignature(options);
    if (current && current->property("qvSignature").toString() == signature) {
      // A kept pill still takes up its position; without this step the next new pill would land in
      // front of it.
      ++index;
      continue;
    }
    // Has to be read before the old pill is hidden, since hiding a widget takes its focus away.
    const bool hadFocus = current && current->hasFocus();
    auto* made = new MetadataPill(std::move(options), pillsRow_);
    made->setObjectName(u"song-pill-"_s + entry.name);
    // Stored on the pill itself, so the signature goes when the pill goes and the next refresh has
    // nothing else to clear.
    made->setProperty("qvSignature", signature);
    if (current) {
      // The old pill leaves the layout before the new one is inserted; otherwise the index would
      // count both.
      flow->removeWidget(current);
      current->hide();
      current->deleteLater();
    }
    flow->insertWidget(index, made);
    made->show();
    pills_.insert(entry.name, made);
    if (hadFocus) made->setFocus(Qt::OtherFocusReason);
    ++index;
  }
}

// Replaces the artwork tile when something it shows has changed. The picture is, in this order,
// the staged image, generated art for a new song, or the song's own artwork.
void SongEditScreen::refreshArt() {
  // Stays false until the stored artwork has been loaded, so the tile offers no removal before it
  // is known what there is to remove.
  const bool hasArt = songArtLoaded_ && (stagedArt_ || (storedSongArt_ && !artCleared_));
  // Holds what the choice of picture and actions depends on. Staged bytes enter as a hash, which
  // tells one picked image from another. Title and artist enter only for a new song, whose
  // generated art is made from them, so typing there renews the tile.
  const QString signature = (stagedArt_ ? u"staged:"_s + QString::number(qHash(stagedArt_->bytes)) : QString()) + u'|' +
                            (isNewSong() ? title() + u'|' + artist() : QString()) + u'|' + (artCleared_ ? u'x' : u'-') +
                            (hasArt ? u'1' : u'0') + (songArtLoaded_ ? u'1' : u'0');
  if (artTile_ && artTile_->property("qvSignature").toString() == signature) return;
  QWidget* artwork = nullptr;
  if (stagedArt_) {
    auto* picture = new QLabel();
    QPixmap pixmap;
    pixmap.loadFromData(stagedArt_->bytes);
    // Expanding makes the picture cover the tile on both sides: an image of 400 by 200 becomes 80
    // by 40, not 40 by 20.
    picture->setPixmap(
        pixmap.scaled(kArtTileSize, kArtTileSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    artwork = picture;
  } else if (isNewSong()) {
    artwork = new GeneratedArt(title() + u'|' + artist(), kArtTileSize);
  } else {
    SongSummary summary;
    // Relies on isNewSong() being false only when one of the two songs is set; with both empty the
    // dereference would be undefined.
    const Song& song = *(baseSong_ ? baseSong_ : savedSong_);
    summary.id = song.id;
    summary.title = song.title;
    summary.artist = song.artist;
    summary.spotifyUrl = song.spotifyUrl;
    // Resolved at first need and then kept, so later tiles reuse it. It needs the repositories'
    // cache and is skipped without them.
    if (!spotifyMetadata_ && args_.repositories) {
      spotifyMetadata_ = SpotifyMetadataScope::resolve(this, args_.repositories->oembedCache());
    }
    artwork = new SongArtwork(summary, spotifyMetadata_.get(), kArtTileSize, 5, artCleared_);
  }
  // Read before the old tile is hidden, for the same reason as with the pills; the new tile gets
  // the focus back at the end.
  const bool wasFocused = artTile_ && artTile_->hasFocus();
  if (artTile_) {
    artTile_->hide();
    artTile_->deleteLater();
  }
  auto* tile = new EditableArtTile(
      kArtTileSize, artwork, hasArt ? u"Replace artwork"_s : u"Set artwork"_s, u"Remove artwork"_s,
      [this] { run(u"Pick artwork"_s, pickSongArt()); },
      hasArt ? std::function<void()>([this] { clearSongArt(); }) : std::function<void()>(), artHost_);
  tile->setObjectName(u"song-art-tile"_s);
  tile->setProperty("qvSignature", signature);
  artHost_->layout()->addWidget(tile);
  tile->show();
  artTile_ = tile;
  if (wasFocused) tile->setFocus(Qt::OtherFocusReason);
}

// Does nothing while the preview is hidden, which spares parsing the chart at each keystroke.
// Turning the preview on must therefore lead to a refresh, or the view would show an older text.
void SongEditScreen::refreshPreview() {
  if (!previewing_) return;
  ChordProViewParams params;
  params.song = parseChordPro(storageText());
  params.title = title().trimmed();
  const QString artistText = artist().trimmed();
  // A blank artist leaves the parameter at its default instead of passing an empty text.
  if (!artistText.isEmpty()) params.artist = artistText;
  params.songKey = songKey_;
  params.tempo = tempo_;
  // songCapo_ is not handed on: the view gets 0 whatever the capo pill shows.
  params.capo = 0;
  params.showChords = true;
  params.chordPosition = ChordPosition::above;
  previewView_->setParams(std::move(params));
}

// Brings the widgets in line with the members. It can be called after any change and as often as
// needed, because unchanged pills and artwork are kept. The members must be set before the call,
// since nothing here works out a new state.
void SongEditScreen::refresh() {
  if (refreshing_) return;
  // Back stands only where there is a page under the editor.
  backTarget_->setVisible(AppTopBar::pageCanPop(this));
  static_cast<QLabel*>(topTitle_)->setText(topBarTitle());
  // The title's width hint follows its text, so the bar's layout is told to ask for it again.
  topTitle_->updateGeometry();
  previewButton_->setToolTip(QString());
  setShortcutTooltip(previewButton_, {.message = previewing_ ? u"Edit"_s : u"Preview"_s, .shortcut = u"F8 (hold)"_s});
  saveButton_->setEnabled(!saving_ && !resolvingLink_);
  previewIcon_->setIcon(previewing_ ? ViewIcon::editOutlined : ViewIcon::visibility);
  // Comes after setEnabled because it reads the button's new state. The icon is a separate view,
  // so the disabled colour is handed to it; none returns it to its default.
  saveIcon_->setColor(saveButton_->isEnabled() ? std::nullopt
                                               : std::optional<QColor>(saveButton_->palette().color(
                                                     QPalette::Disabled, QPalette::ButtonText)));
  bodyStack_->setCurrentIndex(previewing_ ? 1 : 0);
  refreshPreview();
  // An inset above 0 means the on-screen keyboard is up. The one-line details bar then stands in
  // for the pills and leaves the chart more height.
  const bool keyboardUp = keyboardInset_ > 0;
  detailsBar_->setVisible(keyboardUp);
  pillsLine_->setVisible(!keyboardUp);
  refreshPills();
  refreshArt();
  // The hint needs three things: no keyboard, the flag set, and no YouTube link, where a link of
  // blanks counts as none, as on its pill.
  youtubeHint_->setVisible(!keyboardUp && showYoutubeSearchHint_ && (!youtubeUrl_ || youtubeUrl_->trimmed().isEmpty()));
  // Both conditions are needed: with the focus in the title or artist field the row has to stay,
  // or the field being typed in would vanish.
  titleRowView_->setVisible(!(keyboardUp && chartField_->hasFocus()));
  titleErrorView_->setText(titleError_.value_or(QString()));
  titleErrorView_->setVisible(titleError_.has_value());
  banner_->setVisible(incomingSong_.has_value());
  chartError_->setText(chartLimitError_.value_or(QString()));
  chartError_->setVisible(chartLimitError_.has_value());
  // Comes last because refreshPills and refreshArt may have made new widgets, which are not yet in
  // the tab chain.
  applyFocusOrder();
}

// Watches without taking anything: the event goes on to the chart field in every case. The refresh
// is queued so that it runs after the focus change is complete, when hasFocus() gives the new
// answer.
bool SongEditScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == chartField_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    // The title row hides while the on-screen keyboard is up over the chart.
    QMetaObject::invokeMethod(
        this, [this] { refresh(); }, Qt::QueuedConnection);
  }
  return QWidget::eventFilter(watched, event);
}

// Tab visits the text fields first and then the pills, although the pills stand above them on the
// screen. Pills not shown now are missing from pills_ and are skipped; the guide button and the
// artwork tile, if there is one, close the list.
QList<QWidget*> SongEditScreen::focusOrder() const {
  QList<QWidget*> order{titleField_, artistField_, chartField_};
  for (const QString& name : {u"key"_s, u"tempo"_s, u"capo"_s, u"tags"_s, u"find-chords"_s, u"youtube"_s, u"spotify"_s,
                              u"shared-audio"_s, u"local-audio"_s, u"pdf-chart"_s, u"import"_s}) {
    if (MetadataPill* p = pills_.value(name)) order << p;
  }
  order << guideButton_;
  if (artTile_) order << artTile_;
  return order;
}

// setTabOrder links two widgets at a time, so the list is walked in overlapping pairs from the
// front: for A, B, C it links A to B, then B to C.
void SongEditScreen::applyFocusOrder() {
  const QList<QWidget*> order = focusOrder();
  for (qsizetype i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

}  // namespace qv
