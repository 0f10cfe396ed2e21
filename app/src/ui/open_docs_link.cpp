#include "ui/open_docs_link.h"
