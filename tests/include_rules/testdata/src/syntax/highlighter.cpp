#include "platform/base/error.h"
#include "buffer/rope.h"
