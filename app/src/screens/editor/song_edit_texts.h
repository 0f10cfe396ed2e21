#pragma once

// What the song editor's pills, searches and harvest say, computed from
// the form's texts. Pure.
//
// Thread: any.

#include "chordpro/notation.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace qv {

struct ReferenceLinkHarvest;

// The tags text split at commas, each part trimmed, empty parts dropped.
QStringList parseTagsText(const QString& tags);

// The {key} directive's value; without one `songKey` shown in `notation`;
// none when the directive is there but empty.
std::optional<QString> editorKeyText(const QString& chart, const std::optional<QString>& songKey,
                                     ChordNotation notation);
// The {tempo} directive's value; without one `tempo` as a number; none when
// the directive is there but empty.
std::optional<QString> editorTempoText(const QString& chart, std::optional<qint64> tempo);
// The key in storage form: the {key} value of the storage text, else the
// song's key; none when the directive is empty.
std::optional<QString> storageKeyText(const QString& storageText, const std::optional<QString>& songKey);

QString keyPillLabel(const std::optional<QString>& keyText);
std::optional<QString> keyPillWarning(const std::optional<QString>& storageKey);
QString tempoPillLabel(const std::optional<QString>& tempoText);
std::optional<QString> tempoPillWarning(const std::optional<QString>& tempoText);
QString capoPillLabel(int capo);
QString tagsPillLabel(const QString& tags);
// The top bar's title: the title as one line, else "Edit Song" or "New Song".
QString editorTopBarTitle(const QString& title, bool existingSong);

// A part of a YouTube search: trimmed, without featuring, remaster and live
// notes, white space folded.
QString cleanYoutubeSearchPart(const QString& text);
// The cleaned artist and title that are not empty, artist first, one blank
// between.
QString youtubeSearchQuery(const QString& artist, const QString& title);
// The YouTube results page for `query`.
QString youtubeSearchAddress(const QString& query);

// The title a picked file gives: its name before the last "." (unless that
// is the first character), trimmed.
QString titleFromFileName(const QString& fileName);

// Which link a harvested directive leaves in its field: the field when
// nothing was harvested; the harvested link when the field is blank or the
// same; else the field, and the directive counts as a conflict.
struct HarvestDecision {
  std::optional<QString> value;
  bool conflict = false;
};
HarvestDecision harvestedOrKept(const std::optional<QString>& field, const std::optional<QString>& harvested);

// The three link fields after a harvest, and the message to show (empty
// when none).
struct HarvestOutcome {
  std::optional<QString> spotifyUrl;
  std::optional<QString> youtubeUrl;
  std::optional<QString> audioUrl;
  QString message;
};
HarvestOutcome applyReferenceHarvest(const ReferenceLinkHarvest& harvest, const std::optional<QString>& spotifyUrl,
                                     const std::optional<QString>& youtubeUrl, const std::optional<QString>& audioUrl);

}  // namespace qv
