#pragma once

// The program entry, kept in a library so tests can reach its parts.

namespace norla {

// Starts the program, or hands its URLs to the instance already running; returns the
// process exit status once the application loop has ended.
int main(int argc, char** argv);

} // namespace norla
