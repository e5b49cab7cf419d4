#include "pages/alpha/alpha.h"
#include "pages/beta/beta.h"
#include "pages/github_shared/rows.h"
#include "kit/button.h"
