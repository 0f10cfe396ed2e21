#include "ui/qv_dialog.h"
