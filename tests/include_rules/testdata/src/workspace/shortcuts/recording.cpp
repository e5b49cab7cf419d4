#include "kit/button.h"
