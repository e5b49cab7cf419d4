#include "platform/json/record.h"
#include <git/repository.h>
#include <vector>
