#include "workspace/navigation/routes.h"
#include "pages/alpha/alpha.h"
