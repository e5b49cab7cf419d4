#include "pages/alpha/alpha.h"
#include "kit/root.h"
#include "norla/application.h"
