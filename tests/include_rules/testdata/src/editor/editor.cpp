#include "workspace/api/api_client.h"
#include "ui/menu.h"
#include "shell/shell.h"
