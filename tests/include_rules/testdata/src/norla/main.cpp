#include "shell/shell.h"
#include "workspace/unranked/service.h"
