#include "ui/dialog_tab_bar.h"
