#pragma once

#include "ui/widgets/message_bar_host.h"

namespace qv {

// The main window's message host as start-up creates it: the window's
// message bar host, under the name the start-up code uses.
//
// Thread: the UI thread. A child of the window it covers.
class MessageHost final : public MessageBarHost {
  Q_OBJECT
 public:
  using MessageBarHost::MessageBarHost;
};

}  // namespace qv
