/*
 * Checks how the account records read from JSON, without a client or server. Each test starts from
 * one complete body, reads it, and then makes variants by replacing a piece of its text. The
 * variants go through expect_read_cases as a label, a body and a piece of the expected error,
 * where an empty piece marks a body that must read. Together they fix which keys may be absent,
 * which types are refused and which key the error names.
 */
#include "workspace/api/account.h"

#include "workspace/api/record_cases.h"

#include <gtest/gtest.h>

namespace workspace::api {
namespace {

using testing::expect_read_cases;
using testing::replaced;
using testing::world_body;

// The role is read in both its forms, the plain string and the object with a null value, and every
// other value is refused.
TEST(AccountRecords, UserReadsItsSevenKeysAndTheRoleForms)
{
    const std::string user(world_body("GET", "/users/me"));
    auto read = platform::json::read<User>(user);
    ASSERT_TRUE(read.has_value()) << read.error().to_string();
    EXPECT_EQ(read.value(),
        (User { "usr_01HV3K9Z6Q", "Mira Devlin", "mira@example.com", true,
            "https://avatars.githubusercontent.com/u/1000002?v=4", "mira-dev", UserRole::User }));

    // The sample body is compact, so the searched text has no space after the colon; it must match
    // the sample's spacing exactly.
    auto admin = platform::json::read<User>(replaced(user, R"("role":"user")", R"("role": {"admin": null})"));
    ASSERT_TRUE(admin.has_value()) << admin.error().to_string();
    EXPECT_EQ(admin->role, UserRole::Admin);

    // The first case sets one optional key to null and removes the other, so both ways of leaving
    // a value out are covered. An unknown key such as "org" is skipped, but a repeated known key
    // is an error. In the last case the search for "email" with its closing quote cannot hit
    // "emailVerified".
    expect_read_cases<User>({
        { "optional keys null",
            replaced(replaced(user, R"("githubLogin":"mira-dev")", R"("githubLogin": null)"),
                R"("image":"https://avatars.githubusercontent.com/u/1000002?v=4",)", ""),
            "" },
        { "extra object key", replaced(user, R"("role":"user")", R"("role": "user", "org": {"id": 1})"), "" },
        { "emailVerified missing", replaced(user, R"("emailVerified":true,)", ""), R"(missing key "emailVerified")" },
        { "emailVerified as text", replaced(user, R"("emailVerified":true)", R"("emailVerified": "true")"),
            "emailVerified" },
        { "role capitalised", replaced(user, R"("role":"user")", R"("role": "Admin")"),
            R"(expected one of "user", "admin")" },
        { "role unknown", replaced(user, R"("role":"user")", R"("role": "owner")"), "unknown value \"owner\"" },
        { "role empty", replaced(user, R"("role":"user")", R"("role": "")"), "unknown value \"\"" },
        { "role object with a value", replaced(user, R"("role":"user")", R"("role": {"admin": true})"), "role" },
        { "name twice", replaced(user, R"("email")", R"("name": "Mira", "email")"), R"(duplicate key "name")" },
    });
}

// The update answer is written out here with every key present, so that each variant differs from
// a good body in one place.
TEST(AccountRecords, TokenExchangeAndUpdateCheck)
{
    EXPECT_EQ(platform::json::read<ExchangeCodeResponse>(world_body("POST", "/auth/exchange", R"({"code":"c"})"))
                  .value()
                  .token,
        "nrl_test_4f2c9a7e51d84b0b9c3e");
    // A token must be a string: null does not read as empty, and a number is not converted to
    // text.
    expect_read_cases<ExchangeCodeResponse>({
        { "token null", R"({"token": null})", "token" },
        { "token number", R"({"token": 7})", "token" },
    });

    // The example world offers no update; an answer that does, with its artifact.
    const std::string check = R"({"updateAvailable": true, "forceUpdate": false,
 "currentVersion": "0.2.0", "latestVersion": "0.3.0", "minimumSupportedVersion": "0.1.0",
 "releaseNotesUrl": "https://norla.example.com/releases/0.3.0",
 "artifact": {"url": "https://downloads.norla.example.com/norla-0.3.0-x86_64.tar.gz",
  "sha256": "1CAC450783D99F202700A4331AB61518ECCA33D6C3898C64301697CA4737797A", "size": 48213504}})";
    auto read = platform::json::read<DesktopUpdateCheckResponse>(check);
    ASSERT_TRUE(read.has_value()) << read.error().to_string();
    EXPECT_TRUE(read->update_available);
    EXPECT_EQ(read->latest_version, "0.3.0");
    ASSERT_TRUE(read->artifact.has_value());
    EXPECT_EQ(read->artifact->size, 48213504u);

    // Repeats the artifact part of the body above character for character, line break included, so
    // that it can be swapped out whole. Putting "x": 1 in its place keeps the comma before it
    // valid and leaves the artifact missing.
    const std::string artifact = R"("artifact": {"url": "https://downloads.norla.example.com/norla-0.3.0-x86_64.tar.gz",
  "sha256": "1CAC450783D99F202700A4331AB61518ECCA33D6C3898C64301697CA4737797A", "size": 48213504})";
    // The artifact may be missing or null, but one that is present must be complete: without its
    // sha256 the whole answer fails. The size is an unsigned integer, so -1 and 1.5 are refused
    // and not wrapped or rounded.
    expect_read_cases<DesktopUpdateCheckResponse>({
        { "artifact missing", replaced(check, artifact, R"("x": 1)"), "" },
        { "artifact null", replaced(check, artifact, R"("artifact": null)"), "" },
        { "releaseNotesUrl missing",
            replaced(check, R"("releaseNotesUrl": "https://norla.example.com/releases/0.3.0",)", ""),
            R"(missing key "releaseNotesUrl")" },
        { "negative size", replaced(check, R"("size": 48213504)", R"("size": -1)"), "size" },
        { "fractional size", replaced(check, R"("size": 48213504)", R"("size": 1.5)"), "size" },
        { "artifact without sha256",
            replaced(check, R"("sha256": "1CAC450783D99F202700A4331AB61518ECCA33D6C3898C64301697CA4737797A",)", ""),
            R"(missing key "sha256")" },
    });
}

} // namespace
} // namespace workspace::api
