#include "ui/url_links.h"
