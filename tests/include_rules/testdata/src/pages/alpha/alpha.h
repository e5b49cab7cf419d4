#pragma once
#include "workspace/api/api_client.h"
