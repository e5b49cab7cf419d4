#include "gui/app.h"
#include "workspace/api/api_client.h"
#include "pages/alpha/alpha.h"
