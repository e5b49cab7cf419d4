const std = @import("std");
// entry
pub fn main() void { std.debug.print("{d}\n", .{42}); }
