#include "ui/file_dialogs.h"
