// The song editor's keys and menu: its shortcut scope, the rows it
// registers under "Edit Song", the global menu items and the F8 preview.

#include "keyboard/action.h"
#include "keyboard/key_texts.h"
#include "keyboard/shortcut_registry.h"
#include "menu/global_menu_controller.h"
#include "menu/menu_states.h"
#include "menu/screen_shortcuts.h"
#include "screens/editor/song_edit_screen.h"
#include "ui/foundation/after_first_frame.h"
#include "ui/foundation/navigator.h"

#include <QKeyEvent>
#include "screens/editor/chart_text_field.h"

using namespace Qt::StringLiterals;

namespace qv {

namespace {

const QString kEditSongScreen = u"Edit Song"_s;

// Builds one shortcut row. Without a callback the intent and callback stay at their defaults, so
// the row only describes a key that other code handles, as the F8 row does for handleF8().
ShortcutEntry editorRow(std::vector<KeyActivator> keys, QString label, QString description,
                        std::function<void()> callback) {
  ShortcutEntry entry;
  entry.activators = std::move(keys);
  entry.keysLabel = std::move(label);
  entry.description = std::move(description);
  if (callback) {
    entry.intent = CallbackIntent;
    entry.callback = std::move(callback);
  }
  return entry;
}

}  // namespace

// Sends cancel to handleEscape() and confirm to save(). The menu rows come from a closure rather
// than a finished list, so their labels follow the screen's state at the time of the call.
ScreenShortcutsSpec SongEditScreen::shortcutsSpec() {
  ScreenShortcutsSpec spec;
  spec.screenName = kEditSongScreen;
  spec.actions.emplace_back(CancelIntent, std::make_shared<CallbackAction>([this] { handleEscape(); }));
  spec.actions.emplace_back(ConfirmIntent, std::make_shared<CallbackAction>([this] { save(); }));
  spec.menuItems = [self = QPointer<SongEditScreen>(this)] {
    return self ? self->menuItems() : std::vector<GlobalMenuItem>();
  };
  spec.menuKeysLabel = u"F2"_s;
  // With the screen gone there is nothing left to ask about, so leaving is allowed. Otherwise the
  // screen's own confirmLeave() decides, and after the wait only the local result is read.
  spec.confirmLeave = [self = QPointer<SongEditScreen>(this)](QWidget* context) -> QCoro::Task<bool> {
    if (!self) co_return true;
    const bool leave = co_await self->confirmLeave(context);
    co_return leave;
  };
  return spec;
}

// Builds the rows afresh on each call. The closures hold the screen by QPointer, because a row may
// be chosen after the screen has been destroyed; it then does nothing.
std::vector<GlobalMenuItem> SongEditScreen::menuItems() {
  std::vector<GlobalMenuItem> items;
  auto item = [&](QString label, std::optional<QString> keys, std::function<void()> run,
                  std::optional<ViewIcon> icon = std::nullopt) {
    GlobalMenuItem row;
    row.label = std::move(label);
    row.icon = icon;
    row.keysLabel = std::move(keys);
    row.onSelected = std::move(run);
    row.section = MenuSection::change;
    items.push_back(std::move(row));
  };
  QPointer<SongEditScreen> self(this);
  // Turns a member coroutine into a menu callback whose task goes to run() with a name. QPointer
  // has no ->* operator, hence data().
  auto start = [self](QString what, QCoro::Task<> (SongEditScreen::*command)()) {
    return [self, what, command] {
      if (self) self->run(what, (self.data()->*command)());
    };
  };
  item(u"Save"_s, primaryCombo(u"Enter"_s), [self] {
    if (self) self->save();
  });
  // Label and icon show the state when the list was built, while the closure reads previewing()
  // when chosen and so flips whatever state is then current.
  item(
      previewing_ ? u"Back to editing"_s : u"Preview chart"_s, u"F8 (hold)"_s,
      [self] {
        if (self) self->setPreviewing(!self->previewing());
      },
      previewing_ ? std::optional<ViewIcon>(ViewIcon::editOutlined) : std::nullopt);
  item(
      lookup_->commandLabel(), primaryCombo(u"F"_s),
      [self] {
        if (self) self->run(u"Chart lookup"_s, self->lookup_->findLyrics());
      },
      ViewIcon::search);
  item(u"Chords & lyrics on the web"_s, primaryCombo(u"L"_s), [self] {
    if (self) self->run(u"Chords and lyrics on the web"_s, self->lookup_->findLyricsOnWeb());
  });
  item(u"Find on YouTube"_s, primaryCombo(u"Shift+Y"_s),
       start(u"Find on YouTube"_s, &SongEditScreen::findYoutubeWithDialog));
  item(u"Find on Spotify"_s, primaryCombo(u"Shift+S"_s),
       start(u"Find on Spotify"_s, &SongEditScreen::findSpotifyWithDialog));
  item(u"Shared audio"_s, primaryCombo(u"D"_s), start(u"Shared audio"_s, &SongEditScreen::editAudioUrl));
  // Offered only with a baseSong_. The key row in registerShortcuts() has no such test and states
  // the limit in its description instead.
  if (baseSong_) {
    item(u"Attach audio file..."_s, primaryCombo(u"T"_s), start(u"Attach audio"_s, &SongEditScreen::pickLocalAudio));
  }
  item(
      u"Discard and close"_s, u"Esc"_s,
      [self] {
        if (self) self->handleEscape();
      },
      ViewIcon::close);
  return items;
}

void SongEditScreen::registerShortcuts() {
  QPointer<SongEditScreen> self(this);
  auto command = [self](QString what, QCoro::Task<> (SongEditScreen::*action)()) {
    return [self, what, action] {
      if (self) self->run(what, (self.data()->*action)());
    };
  };
  std::vector<ShortcutEntry> rows;
  // pickChartFile() returns at once unless the song is new, so its key is registered only in that
  // case.
  if (isNewSong()) {
    rows.push_back(editorRow({primaryActivator(Qt::Key_I)}, primaryCombo(u"I"_s), u"Import a chart file"_s, [self] {
      if (self) self->run(u"Chart file pick"_s, self->pickChartFile());
    }));
  }
  rows.push_back(lookup_->ultimateGuitarShortcut());
  rows.push_back(
      editorRow({primaryActivator(Qt::Key_L)}, primaryCombo(u"L"_s), u"Chords & lyrics on the web"_s, [self] {
        if (self) self->run(u"Chords and lyrics on the web"_s, self->lookup_->findLyricsOnWeb());
      }));
  // These three rows carry neither activators nor a callback, so they bind nothing here and only
  // document the keys.
  rows.push_back(editorRow({}, u"F8 (hold)"_s, u"Preview the chart while held"_s, {}));
  rows.push_back(editorRow({}, u"{"_s, u"Directive suggestions (ChordPro intellisense)"_s, {}));
  rows.push_back(editorRow({}, primaryCombo(u"Space"_s), u"Suggestions inside a ChordPro token"_s, {}));
  rows.push_back(editorRow({primaryActivator(Qt::Key_K)}, primaryCombo(u"K"_s), u"Edit key"_s,
                           command(u"Key dialog"_s, &SongEditScreen::openKeyDialog)));
  rows.push_back(editorRow({primaryActivator(Qt::Key_M)}, primaryCombo(u"M"_s), u"Edit tempo"_s,
                           command(u"Tempo dialog"_s, &SongEditScreen::openTempoDialog)));
  rows.push_back(editorRow({primaryActivator(Qt::Key_G)}, primaryCombo(u"G"_s), u"Edit tags"_s,
                           command(u"Tags dialog"_s, &SongEditScreen::editTags)));
  rows.push_back(editorRow({primaryActivator(Qt::Key_S)}, primaryCombo(u"S"_s), u"Edit Spotify link"_s,
                           command(u"Spotify link"_s, &SongEditScreen::editSpotifyLink)));
  rows.push_back(editorRow({primaryActivator(Qt::Key_S, true)}, primaryCombo(u"Shift+S"_s), u"Find on Spotify"_s,
                           command(u"Find on Spotify"_s, &SongEditScreen::findSpotifyWithDialog)));
  rows.push_back(editorRow({primaryActivator(Qt::Key_Y)}, primaryCombo(u"Y"_s), u"Edit YouTube link"_s,
                           command(u"YouTube link"_s, &SongEditScreen::editYoutubeLink)));
  rows.push_back(editorRow({primaryActivator(Qt::Key_Y, true)}, primaryCombo(u"Shift+Y"_s), u"Find on YouTube"_s,
                           command(u"Find on YouTube"_s, &SongEditScreen::findYoutubeWithDialog)));
  rows.push_back(editorRow({primaryActivator(Qt::Key_D)}, primaryCombo(u"D"_s), u"Shared audio"_s,
                           command(u"Shared audio"_s, &SongEditScreen::editAudioUrl)));
  rows.push_back(editorRow({primaryActivator(Qt::Key_T)}, primaryCombo(u"T"_s),
                           u"Attach audio file (saved songs only)"_s,
                           command(u"Attach audio"_s, &SongEditScreen::pickLocalAudio)));
  rows.push_back(editorRow({primaryActivator(Qt::Key_B)}, primaryCombo(u"B"_s),
                           u"Band Hub - switch, start, or join a band"_s, [self] {
                             if (self) BandMenuState::instance().openFromShortcut(self);
                           }));
  // The registry gets the screen as owner beside the name, the same pair that
  // unregisterShortcuts() passes. The rebuild comes after the registration so that the new rows
  // are there for it.
  AppShortcutRegistry::registerScreen(kEditSongScreen, std::move(rows), this);
  shortcuts_->rebuild();
}

void SongEditScreen::unregisterShortcuts() { AppShortcutRegistry::unregisterScreen(kEditSongScreen, this); }

// Shows the preview while F8 is held. Returns true for an F8 press or release that belongs to this
// screen, even one that changes nothing, such as a repeated press, and false otherwise.
bool SongEditScreen::handleF8(QKeyEvent& event) {
  if (event.key() != Qt::Key_F8) return false;
  // A ShortcutOverride is a QKeyEvent too and can carry F8; only real presses and releases go
  // further.
  if (event.type() != QEvent::KeyPress && event.type() != QEvent::KeyRelease) return false;
  if (!mounted_ || GlobalMenuController::instance().isOpen()) return false;
  const Navigator* navigator = Navigator::of(this);
  QWidget* route = navigator ? navigator->currentRoute() : nullptr;
  // The screen must be the current route's widget or lie inside it. When another route is current,
  // or there is no navigator, F8 is left alone.
  if (!route || (route != this && !route->isAncestorOf(this))) return false;
  // A held key sends repeated presses, and previewing_ lets only the first one act. Repeated
  // releases are marked as auto-repeat; without that test the preview would flicker. If the menu
  // had already turned the preview on, the press does nothing and the release ends it.
  if (event.type() == QEvent::KeyPress && !previewing_) {
    setPreviewing(true);
  } else if (event.type() == QEvent::KeyRelease && !event.isAutoRepeat() && previewing_) {
    setPreviewing(false);
    afterFirstFrame(chartField_, [field = QPointer<ChartTextField>(chartField_)] {
      if (field) field->setFocus(Qt::OtherFocusReason);
    });
  }
  return true;
}

}  // namespace qv
