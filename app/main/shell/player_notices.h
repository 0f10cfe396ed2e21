#pragma once

// The notices the root view's player callbacks show, each in the message
// bar of `context`'s window (nothing without a message host there).
//
// Thread: the UI thread.

#include "reference/cloud_players.h"

#include <QString>

class QWidget;

namespace qv {

// The Spotify sign-in hint for `failure`, with the action "Sign in" that
// opens the sign-in page in `spotify` (which lives as long as the process).
// It stays until it is dismissed, replaced or its action is used, and
// becomes the current hint: an earlier withdrawal is forgotten, and once
// the hint has shown a withdrawal requested meanwhile hides it at once.
void showSpotifySignIn(QWidget* context, SpotifyPlayerController& spotify, SpotifyPlaybackFailure failure);

// The player no longer needs a sign-in: the current hint goes now when it
// is on screen, else as soon as it shows. Another message on screen stays.
void clearSpotifySignIn(QWidget* context);

// Tells for 4 s that the video's owner allows no embedding and opens
// `video` outside the application at once.
void openEmbedRestricted(QWidget* context, const QString& video);

}  // namespace qv
