/*
 * Forward-declares gui::detail::TaskState and defines a null global pointer to it.
 */
#include "platform/base/error.h"
#include "kit/button.h"

namespace gui::detail {
struct TaskState;
}
gui::detail::TaskState* own_detail = nullptr;
