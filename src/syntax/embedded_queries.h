#pragma once

// The query texts compiled into the program ("rust/highlights"); empty for an unknown name.

#include <string_view>

namespace syntax {
std::string_view embedded_query(std::string_view name);
}
