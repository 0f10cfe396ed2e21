// The area's header-only enumeration is compiled here, so the header stands
// alone and the area has a translation unit of its own.
#include "import/ug_sheet_type.h"
