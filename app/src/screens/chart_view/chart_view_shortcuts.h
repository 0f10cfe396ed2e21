#pragma once

// The chart view's own intents and the action of its Delete key, bound by
// the screen's shortcut scope; the rows themselves are
// ChartViewScreenState::buildShortcutEntries.
//
// Thread: the UI thread.

#include "keyboard/action.h"
#include "keyboard/intent.h"

#include "keyboard/key_activator.h"

#include <functional>
#include <vector>

class QWidget;

namespace qv {

inline constexpr Intent EditItemIntent{"EditItemIntent"};
inline constexpr Intent TogglePlaybackIntent{"TogglePlaybackIntent"};
inline constexpr Intent ToggleSecondaryPlaybackIntent{"ToggleSecondaryPlaybackIntent"};

namespace detail {

inline constexpr Intent DeleteSongIntent{"ChartViewDeleteSongIntent"};

// Whether `focus` is an editable text field or lies inside one.
bool focusInEditableText(const QWidget* focus);

// Delete's action: passed over while the focus is in an editable text, so
// that Delete typed there edits the text and never deletes the song.
class DeleteSongAction final : public Action {
 public:
  explicit DeleteSongAction(std::function<void()> run) : run_(std::move(run)) {}
  bool isEnabled() const override;
  void invoke(QWidget*) override { run_(); }

 private:
  std::function<void()> run_;
};

// The keys that the shortcut rows and the menu's steppers share.
std::vector<KeyActivator> chartTransposeUpKeys();
std::vector<KeyActivator> chartTransposeDownKeys();
std::vector<KeyActivator> chartCapoUpKeys();
std::vector<KeyActivator> chartCapoDownKeys();
std::vector<KeyActivator> chartEnlargeKeys();
std::vector<KeyActivator> chartShrinkKeys();

}  // namespace detail
}  // namespace qv
