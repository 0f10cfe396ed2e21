#pragma once

// What the song editor is handed beside its song: the write steps of a
// save (the real ones unless a test injects a failure) and the seams that
// later work fills (the chart lookup) or tests replace (the link dialog,
// the tags dialog). An empty lookup seam is inert: its pill or key does
// nothing.
//
// Thread: the UI thread.

#include "records/song.h"
#include "records/tag_color_map.h"
#include "repositories/song_repository.h"
#include "tags/tag_edits.h"
#include "tags/tags_dialog_result.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace qv {

class Repositories;
class SongEditScreen;

struct SongEditWrites {
  std::function<QCoro::Task<Song>(const Repositories&, NewSong)> create;
  // The local-edit merge of `edited` over the stored row, `base` the form's
  // starting copy.
  std::function<QCoro::Task<Song>(const Repositories&, Song base, Song edited)> update;
  // Reconciles the saved song's tag colours with the band's.
  std::function<QCoro::Task<>(const Repositories&, QString bandId, bool adoptBandColors, TagColorMap pending,
                              QStringList tagsBefore, QString songId)>
      syncTagColors;
  // Attaches the PDF chart and sets the song's chart-is-PDF flag.
  std::function<QCoro::Task<>(const Repositories&, QByteArray bytes, QString name, QString songId, QString updatedBy)>
      attachPdf;
  std::function<QCoro::Task<>(const Repositories&, QByteArray bytes, QString name, QString songId)> attachArt;
  // Records colour edits band-wide (a result holding only colours, no
  // songs selected) and gives the per-song changes.
  std::function<QCoro::Task<QList<TagChange>>(const Repositories&, QString bandId, TagsDialogResult colours)>
      writeTagColors;

  static SongEditWrites real();
};

// The link dialog's kinds.
enum class SongLinkKind { spotify, youtube, sharedAudio };

struct SongLinkEditRequest {
  SongLinkKind kind = SongLinkKind::spotify;
  QString label;
  QString placeholder;
  QString current;
  // The secondary action ("Search Spotify") and its tooltip and keys;
  // empty for the shared-audio form.
  QString secondaryLabel;
  QString secondaryTooltip;
  QString secondaryKeys;
  std::function<void()> secondaryAction;
};

struct SongEditSeams {
  // The link edit dialog: the edited text, or none when cancelled; empty:
  // showLinkEditDialog (tests replace it).
  std::function<QCoro::Task<std::optional<QString>>(QWidget* context, SongLinkEditRequest request)> editLink;
  // The tags dialog over the song's tags and the colours still pending;
  // empty: the band's tags dialog.
  std::function<QCoro::Task<std::optional<TagsDialogResult>>(QWidget* context, QString bandId, QStringList tags,
                                                             TagColorMap pending)>
      editTags;
};

}  // namespace qv
