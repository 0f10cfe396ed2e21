#include "ui/launch_external_url.h"
