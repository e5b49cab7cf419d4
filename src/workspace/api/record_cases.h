#pragma once

// Test helpers for the backend records: the example world's answers, and tables of JSON
// texts that must read or be rejected.

#include "platform/json/record.h"
#include "tests/support/fake_backend/fake_backend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace workspace::api::testing {

// The body of the fake backend world's successful answer to `method` on `target` (a path
// with the query the client sends), as compact JSON in the world's key order.
inline std::string world_body(std::string_view method, std::string_view target, std::string_view body = {})
{
    auto answer = test_support::world::answer(method, target, body);
    EXPECT_TRUE(answer.status >= 200 && answer.status < 300) << method << " " << target << ": " << answer.body;
    return answer.body;
}

// `text` with its first occurrence of `from` replaced by `to`; a missing `from` fails the
// test, so that a case never silently tests the unchanged example.
inline std::string replaced(std::string text, std::string_view from, std::string_view to)
{
    auto at = text.find(from);
    if (at == std::string::npos) {
        ADD_FAILURE() << "fixture text lacks: " << from;
        return text;
    }
    return text.replace(at, from.size(), to);
}

struct ReadCase {
    std::string what;
    std::string text;
    // A fragment of the reader's error; empty when the text must read.
    std::string error;
};

template<typename T> void expect_read_cases(const std::vector<ReadCase>& cases)
{
    for (const ReadCase& c : cases) {
        auto result = platform::json::read<T>(c.text);
        if (c.error.empty()) {
            EXPECT_TRUE(result.has_value()) << c.what << ": " << result.error().to_string();
            continue;
        }
        ASSERT_FALSE(result.has_value()) << c.what << " should be rejected";
        EXPECT_THAT(result.error().to_string(), ::testing::HasSubstr(c.error)) << c.what;
    }
}

} // namespace workspace::api::testing
