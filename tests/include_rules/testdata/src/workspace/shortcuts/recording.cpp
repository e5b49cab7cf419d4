#include "kit/button.h"
#include "workspace/globals/globals.h"
