#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace qv::host {

// The largest link frame accepted, terminator included.
inline constexpr qsizetype kMaxLinkFrameBytes = 98304;
// The longest activation token forwarded, terminator excluded.
inline constexpr qsizetype kMaxActivationTokenBytes = 4096;
// The first byte of a frame of opened files; a link's first byte is always
// a letter, so the frames of the landed link road read as before.
inline constexpr char kOpenedFilesKind = '\x01';
// The largest opened-files part accepted: the kind byte, the file URIs with
// a line feed between two, and the NUL. A bigger one is refused whole.
inline constexpr qsizetype kMaxFilesFrameBytes = 262144;
// The largest hand-over frame: the link's (or the files') part, then the
// token and its NUL.
inline constexpr qsizetype kMaxHandOverFrameBytes =
    (kMaxFilesFrameBytes > kMaxLinkFrameBytes ? kMaxFilesFrameBytes : kMaxLinkFrameBytes) + kMaxActivationTokenBytes +
    1;

// Whether `text` starts with a URI scheme of two characters or more and a
// colon (so a drive path such as C:\Songs never does), case-insensitively.
bool hasSchemeShape(const QByteArray& text);

// The launch link of a second start: its one argument when it has the
// scheme shape; none for no argument, two or more, or another shape.
std::optional<QByteArray> launchLinkOf(const QList<QByteArray>& arguments);

// The files a start was asked to open: every argument that is not empty,
// made absolute against `folder`, as an encoded file URI, in order. None
// when there is no such argument or the arguments are one launch link.
std::optional<QList<QByteArray>> openedFilesOf(const QList<QByteArray>& arguments, const QString& folder);

// The file URIs of a received files part (without its kind byte and NUL):
// none unless every line is a strict UTF-8 file URI.
std::optional<QStringList> acceptedFiles(const QByteArray& part);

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
