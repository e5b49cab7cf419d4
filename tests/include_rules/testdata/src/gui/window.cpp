#include "platform/base/error.h"
#include "kit/button.h"
