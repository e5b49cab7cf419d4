#pragma once

// A fake service and a signed-in client for the endpoint tests, and the example world's
// answers to serve from it.

#include "workspace/api/api_client.h"

#include "workspace/api/record_cases.h"

#include "tests/support/fake_http_server.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace workspace::api::testing {

class EndpointTest : public ::testing::Test {
protected:
    EndpointTest() { api_.set_bearer_token("nrl_test_token"); }

    // The one request the service received; fails the test when there were others.
    test_support::RecordedRequest only_request()
    {
        auto requests = server_.requests();
        EXPECT_EQ(requests.size(), 1u);
        server_.clear_requests();
        return requests.empty() ? test_support::RecordedRequest {} : requests.front();
    }

    test_support::FakeHttpServer server_;
    ApiClient api_ = ApiClient::with_base_url(server_.base_url()).value();
};

} // namespace workspace::api::testing
