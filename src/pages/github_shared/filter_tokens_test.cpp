/*
 * Checks the filter token rules with tables of cases, one test for each group: editing the list,
 * suggesting names, suggesting people and choosing what Enter adds. The functions are pure, so
 * each row stands alone, and its name is traced to identify a failure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pages/github_shared/filter_tokens.h"

namespace workspace::github_shared {
namespace {

using Texts = std::vector<std::string>;

TEST(FilterTokens, PushTrimsAndRefusesBlanksAndAsciiCaseDuplicates)
{
    struct Case {
        const char* name;
        Texts before;
        std::string typed;
        bool changed;
        Texts after;
    };
    // The blank row ends in a no-break space, which ASCII trimming would leave behind. The two
    // umlauts differ only in case, yet both are kept, because equality folds ASCII letters alone.
    const Case cases[] = {
        { "empty", {}, "", false, {} },
        { "blank", {}, " \t\u00a0", false, {} },
        { "trimmed", {}, "  urgent \n", true, { "urgent" } },
        { "duplicate ignoring ASCII case", { "urgent" }, " URGENT ", false, { "urgent" } },
        { "longer text is another token", { "urgent" }, "urgently", true, { "urgent", "urgently" } },
        { "non-ASCII letters compare exactly", { "\u00c4" }, "\u00e4", true, { "\u00c4", "\u00e4" } },
        { "@me is an ordinary token", { "alice" }, "@ME", true, { "alice", "@ME" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Texts tokens = c.before;
        EXPECT_EQ(push_filter_token(tokens, c.typed), c.changed);
        EXPECT_EQ(tokens, c.after);
    }

    // Removal finds "Urgent" by another case; the second call finds nothing left and must report
    // no change.
    Texts tokens = { "Urgent", "bug" };
    EXPECT_TRUE(remove_filter_token(tokens, "urgent"));
    EXPECT_EQ(tokens, Texts { "bug" });
    EXPECT_FALSE(remove_filter_token(tokens, "urgent"));
}

TEST(FilterTokens, NameSuggestionsSkipChosenMatchByUnicodeCaseAndStopAtSix)
{
    // Eight names, two above the limit of six, so an empty query has to cut the list.
    const Texts repos = { "me/app-server", "me/app", "me/lib", "Other/\u00c4rger", "me/a1", "me/a2", "me/a3", "me/a4" };
    struct Case {
        const char* name;
        std::string query;
        Texts chosen;
        Texts expected;
    };
    // In the second row two of the eight are chosen, and the remaining six exactly fill the limit.
    // That works only if chosen names are skipped before counting. The umlaut row needs Unicode
    // lower-casing, as the stored name has the capital letter.
    const Case cases[] = {
        { "empty query: the first six", "", {},
            { "me/app-server", "me/app", "me/lib", "Other/\u00c4rger", "me/a1", "me/a2" } },
        { "chosen never offered again", " ", { "ME/APP-SERVER", "me/lib" },
            { "me/app", "Other/\u00c4rger", "me/a1", "me/a2", "me/a3", "me/a4" } },
        { "substring ignoring case", "APP", {}, { "me/app-server", "me/app" } },
        { "Unicode case folding in the search", "\u00e4rg", {}, { "Other/\u00c4rger" } },
        { "no match", "zzz", {}, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(matching_name_suggestions(repos, c.query, c.chosen), c.expected);
    }
}

TEST(FilterTokens, PeopleSuggestionsLeadWithMeWhileItFits)
{
    std::vector<api::GithubPullRequestFilterOptionUser> users;
    // Seven users, so the list is cut both with "@me" in it and without.
    for (const char* login : { "mira", "jonas", "tess", "omar", "lin", "kai", "max" })
        users.push_back({ .login = login, .avatar_url = std::nullopt });
    // Reduces the result to its logins, so rows can compare plain texts in order.
    auto logins = [&](std::string_view query, Texts chosen) {
        Texts out;
        for (const auto& user : matching_user_filter_suggestions(users, query, chosen))
            out.push_back(user.login);
        return out;
    };
    struct Case {
        const char* name;
        std::string query;
        Texts chosen;
        Texts expected;
    };
    // With "@me" offered, five users fit and kai drops out; with it chosen, kai returns as the
    // sixth. The query " M " is trimmed and lower-cased to "m", which is part of "@me" and of omar
    // and max.
    const Case cases[] = {
        { "empty: @me then five users", "", {}, { "@me", "mira", "jonas", "tess", "omar", "lin" } },
        { "m is part of @me", "m", {}, { "@me", "mira", "omar", "max" } },
        { "x is not", "x", {}, { "max" } },
        { "@me chosen in any case", "", { "@ME" }, { "mira", "jonas", "tess", "omar", "lin", "kai" } },
        { "chosen users skipped", " M ", { "mira" }, { "@me", "omar", "max" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(logins(c.query, c.chosen), c.expected);
    }
}

TEST(FilterTokens, RepositoryEnterPrefersTheExactNameThenTheFirstSuggestion)
{
    struct Case {
        const char* name;
        std::string typed;
        Texts suggestions;
        std::string expected;
    };
    // In the second row "me/app" is also a prefix of the first suggestion, so taking the first one
    // would filter the wrong repository.
    const Case cases[] = {
        { "first suggestion for a partial name", "app", { "me/app-server", "me/app" }, "me/app-server" },
        { "exact name wins over an earlier suggestion", "ME/App", { "me/app-server", "me/app" }, "me/app" },
        { "typed text without suggestions", "other/lib", {}, "other/lib" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(repository_token_for_enter(c.typed, c.suggestions), c.expected);
    }
}

} // namespace
} // namespace workspace::github_shared
