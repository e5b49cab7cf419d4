#include "platform/unicode/utf8.h"
#include "workspace/common/date_format.h"
