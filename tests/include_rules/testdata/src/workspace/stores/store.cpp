#include "gui/executor.h"
#include "workspace/api/api_client.h"
#include "ui/menu.h"
