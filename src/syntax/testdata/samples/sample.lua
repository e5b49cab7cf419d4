-- module
local M = {}
function M.greet(name) return "hi " .. name end
return M
