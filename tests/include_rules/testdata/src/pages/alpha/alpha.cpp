#include "pages/alpha/alpha.h"
#include "pages/beta/beta.h"
#include "kit/button.h"
