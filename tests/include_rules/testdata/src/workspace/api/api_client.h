#pragma once
#include "workspace/telemetry/crash_context.h"
#include <pages/alpha/alpha.h>
#include "shell/shell.h"
#include "workspace/crash_report/crash_reporter.h"
