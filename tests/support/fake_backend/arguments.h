#pragma once

// The command line of the norla-fake-backend program.

#include "tests/support/fake_backend/fake_backend.h"

#include <expected>
#include <span>
#include <string>

namespace test_support {

// The usage line the program prints for arguments it does not take.
inline constexpr std::string_view kFakeBackendUsage
    = "usage: norla-fake-backend [--port PORT] [--world fixed|large] [--offer-update ARCHIVE [--offer-version "
      "VERSION]] [--pull-request-head SHA] [--inflate labels|reviewers|assignees|issue-labels|title=COUNT]... "
      "[--deep-path LEVELS]";

struct FakeBackendArguments {
    int port = 0; // 0: a free one
    FakeBackendOptions options { .writes = world::Writes::kept };
    std::string offered_archive; // empty: no update offered
    std::string offered_version = "0.3.0";
};

// The arguments after the program's name, or what to print before exiting with status 2:
// the usage line for anything it does not take, or why a pair of options cannot go
// together.
std::expected<FakeBackendArguments, std::string> parse_fake_backend_arguments(std::span<const char* const> args);

} // namespace test_support
