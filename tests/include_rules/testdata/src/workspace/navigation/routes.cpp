#include "workspace/core/unicode_text.h"
#include "kit/theme.h"
  #  include "pages/alpha/alpha.h"
#include "editor/editor.h"
#include <vector>
