#include "kit/root.h"
#include "ui/icons.h"
