#include "workspace/core/unicode_text.h"
#include "workspace/api/api_client.h"
#include "workspace/common/date_format.h"
