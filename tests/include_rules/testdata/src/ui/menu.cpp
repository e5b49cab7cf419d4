#include "kit/button.h"
#include "workspace/api/api_client.h"
#include "pages/beta/beta.h"
