/*
 * Holds the HTML of the two player pages, each built from a shared head and its own body. The page
 * takes its video id or uri from the query string, loads the service's embed script and then talks
 * to the host in two ways: it posts JSON messages out, and the host calls its global qv functions.
 * Those names, the message types and their fields are a contract with the C++ players and must
 * change on both sides together.
 */
#include "reference/web/player_pages.h"

namespace qv {
namespace {

// Ends inside an open head element, which each body piece closes after its own style. post sends
// text, not an object, through whichever channel the web view offers, and drops the message when
// there is neither. queryValue gives "" for a missing key.
constexpr char kPlayerPageHead[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8">
<style>
html, body { margin: 0; padding: 0; height: 100%; overflow: hidden; background: #000; }
</style>
<script>
function post(message) {
  var text = JSON.stringify(message);
  if (window.chrome && window.chrome.webview && window.chrome.webview.postMessage) {
    window.chrome.webview.postMessage(text);
  } else if (window.QuorvellaYoutube && window.QuorvellaYoutube.postMessage) {
    window.QuorvellaYoutube.postMessage(text);
  }
}
function queryValue(key) {
  return new URLSearchParams(window.location.search).get(key) || "";
}
</script>
)";

// The script is added last, after onYouTubeIframeAPIReady is defined for it to call. Ticks are
// posted every 250 ms once the player has getCurrentTime, with 0 for values not yet known. The qv
// functions do nothing until the player offers the method they need, so an early call is lost, not
// queued. pinRate puts any other playback rate back to 1.
constexpr char kYoutubePageBody[] = R"(<style>
#player, #player iframe { width: 100%; height: 100%; border: 0; pointer-events: none;
  touch-action: none; -webkit-touch-callout: none; user-select: none; -webkit-user-select: none; }
</style>
</head><body>
<div id="player"></div>
<script>
var player = null;
function pinRate() {
  if (player && player.getPlaybackRate && player.getPlaybackRate() !== 1) player.setPlaybackRate(1);
}
function onYouTubeIframeAPIReady() {
  player = new YT.Player("player", {
    videoId: queryValue("v"),
    playerVars: { enablejsapi: 1, origin: window.location.origin, controls: 0, rel: 0, disablekb: 1, fs: 0,
                  modestbranding: 1 },
    events: {
      onReady: function () { pinRate(); post({ type: "ready" }); },
      onStateChange: function (event) { post({ type: "state", state: event.data }); },
      onPlaybackRateChange: function () { pinRate(); },
      onError: function (event) { post({ type: "error", code: event.data }); }
    }
  });
}
setInterval(function () {
  if (!player || !player.getCurrentTime) return;
  post({ type: "tick", time: player.getCurrentTime() || 0, duration: (player.getDuration && player.getDuration()) || 0 });
}, 250);
function qvPlay() { if (player && player.playVideo) player.playVideo(); }
function qvPause() { if (player && player.pauseVideo) player.pauseVideo(); }
function qvSeek(seconds) { if (player && player.seekTo) player.seekTo(seconds, true); }
var api = document.createElement("script");
api.src = "https://www.youtube.com/iframe_api";
api.onerror = function () { post({ type: "error", code: "api-load" }); };
document.head.appendChild(api);
</script>
</body></html>
)";

// Needs no interval: playback_update events bring position, duration, paused and buffering
// together. The qv functions do nothing until createController has handed over the controller.
// qvResume tries resume, then togglePlay, then play, taking the first the controller has;
// togglePlay would pause a track that is already playing.
constexpr char kSpotifyPageBody[] = R"(<style>
#embed { width: 100%; height: 80px; }
</style>
</head><body>
<div id="embed"></div>
<script>
var controller = null;
window.onSpotifyIframeApiReady = function (api) {
  api.createController(document.getElementById("embed"), { uri: queryValue("uri"), width: "100%", height: "80" },
    function (created) {
      controller = created;
      controller.addListener("ready", function () { post({ type: "ready" }); });
      controller.addListener("playback_update", function (event) {
        var data = event.data || {};
        post({ type: "update", position: data.position || 0, duration: data.duration || 0,
               paused: !!data.isPaused, buffering: !!data.isBuffering });
      });
      controller.addListener("autoplay_failed", function () { post({ type: "error", code: "autoplay" }); });
    });
};
function qvPlay() { if (controller) controller.play(); }
function qvResume() {
  if (!controller) return;
  if (controller.resume) controller.resume();
  else if (controller.togglePlay) controller.togglePlay();
  else controller.play();
}
function qvPause() { if (controller) controller.pause(); }
function qvSeek(seconds) { if (controller) controller.seek(seconds); }
var api = document.createElement("script");
api.async = true;
api.src = "https://open.spotify.com/embed/iframe-api/v1";
api.onerror = function () { post({ type: "error", code: "api-load" }); };
document.head.appendChild(api);
</script>
</body></html>
)";

}  // namespace

// The head is wrapped in a QByteArray first because two char arrays cannot be joined with +.
QByteArray youtubePlayerPage() { return QByteArray(kPlayerPageHead) + kYoutubePageBody; }
QByteArray spotifyPlayerPage() { return QByteArray(kPlayerPageHead) + kSpotifyPageBody; }

}  // namespace qv
