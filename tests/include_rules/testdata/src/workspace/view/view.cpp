#include "pages/alpha/alpha.h"
#include "kit/root.h"
