#pragma once

#include <QByteArray>
#include <QList>
#include <optional>

namespace qv::host {

// The largest link frame accepted, terminator included.
inline constexpr qsizetype kMaxLinkFrameBytes = 98304;
// The longest activation token forwarded, terminator excluded.
inline constexpr qsizetype kMaxActivationTokenBytes = 4096;
// The largest hand-over frame: the link's part, then the token and its NUL.
inline constexpr qsizetype kMaxHandOverFrameBytes = kMaxLinkFrameBytes + kMaxActivationTokenBytes + 1;

// Whether `text` starts with a URI scheme of two characters or more and a
// colon (so a drive path such as C:\Songs never does), case-insensitively.
bool hasSchemeShape(const QByteArray& text);

// The launch link of a second start: its one argument when it has the
// scheme shape; none for no argument, two or more, or another shape.
std::optional<QByteArray> launchLinkOf(const QList<QByteArray>& arguments);

// A received frame's link (the frame without its NUL) when it fits the cap,
// is strict UTF-8 and has the scheme shape.
std::optional<QString> acceptedLink(const QByteArray& link);

// The desktop's activation token of this start, which lets the running
// window come forward: XDG_ACTIVATION_TOKEN's value (Wayland), else
// DESKTOP_STARTUP_ID's (X11), as given. None when both are empty, or when
// the one found is not strict UTF-8 or longer than kMaxActivationTokenBytes.
std::optional<QByteArray> activationTokenOf(const QByteArray& xdgActivationToken, const QByteArray& desktopStartupId);

// A received token, by the same rules; none for an empty one.
std::optional<QString> acceptedActivationToken(const QByteArray& token);

}  // namespace qv::host
