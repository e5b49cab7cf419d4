#include "workspace/shortcuts/recording.h"
#include "pages/github_shared/rows.h"
