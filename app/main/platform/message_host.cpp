#include "main/platform/message_host.h"
