#include "workspace/stores/store.h"
#include "workspace/palette/palette.h"
