#pragma once

// The rows of the setlist and song pickers: art, a title over an optional
// subtitle, and for songs the "Already on setlist" mark and the checkbox.
//
// Thread: the UI thread.

#include "records/song.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace qv {

class SpotifyMetadataService;

struct PickerRowInputs {
  QWidget* art = nullptr;  // taken
  QString title;
  std::optional<QString> subtitle{};
  std::optional<QString> tooltip{};
  QString objectName{};
  bool highlighted = false;
  bool alreadyOnSetlist = false;
  // None: no checkbox.
  std::optional<bool> checked{};
  std::function<void()> onTap{};
};

class PickerRow final : public QWidget {
  Q_OBJECT
 public:
  explicit PickerRow(PickerRowInputs inputs, QWidget* parent = nullptr);
  std::optional<bool> checked() const { return checked_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> onTap_;
  std::optional<bool> checked_;
};

// The 36-pixel generated art of a setlist's name.
QWidget* setlistPickerArt(const QString& name);
// The plus of the create row.
QWidget* setlistPickerCreateIcon();
// The song's artwork, 36 pixels with corner radius 5.
QWidget* songPickerArt(const SongSummary& song, SpotifyMetadataService* metadata);

}  // namespace qv
