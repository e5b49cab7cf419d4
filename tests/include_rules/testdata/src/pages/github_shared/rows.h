#pragma once
#include "pages/beta/beta.h"
