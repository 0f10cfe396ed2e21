#pragma once

#include <QByteArray>
#include <QList>
#include <optional>

namespace qv::host {

// The largest link frame accepted, terminator included.
inline constexpr qsizetype kMaxLinkFrameBytes = 98304;

// Whether `text` starts with a URI scheme of two characters or more and a
// colon (so a drive path such as C:\Songs never does), case-insensitively.
bool hasSchemeShape(const QByteArray& text);

// The launch link of a second start: its one argument when it has the
// scheme shape; none for no argument, two or more, or another shape.
std::optional<QByteArray> launchLinkOf(const QList<QByteArray>& arguments);

// A received frame's link (the frame without its NUL) when it fits the cap,
// is strict UTF-8 and has the scheme shape.
std::optional<QString> acceptedLink(const QByteArray& link);

}  // namespace qv::host
