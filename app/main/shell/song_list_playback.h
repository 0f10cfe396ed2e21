#pragma once

#include "screens/songs/song_list_neighbours.h"

namespace qv {

// The Songs tab's playback neighbours over the players above the tab:
// Space and Shift+Space play a highlighted song's recordings, Space with
// none highlighted pauses or plays the player holding a track (YouTube,
// then Spotify, else local audio). `neighbours` keeps its other members.
SongListNeighbours withReferencePlayback(SongListNeighbours neighbours,
                                         std::shared_ptr<const Repositories> repositories);

}  // namespace qv
