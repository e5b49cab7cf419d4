/*
 * Applies three sets of pull-request defaults in a row to the same inputs and checks what each one
 * changes. Because the fields carry over from one call to the next, the test also shows how a
 * later result replaces an earlier one.
 */
#include "pages/git_page/pull_request_defaults.h"

#include "pages/git_page/operations_test_fixture.h"

#include <gtest/gtest.h>

namespace workspace::git_page {
namespace {

class PullRequestDefaultsTest : public test::OperationsTest { };

TEST_F(PullRequestDefaultsTest, KeepTypedTextAndFillBlanks)
{
    open_page(nullptr);
    auto base = kit::InputState::create(window->window(), t);
    auto description = kit::InputState::create(window->window(), t);
    auto select = t.app().new_entity<kit::SelectState>([](auto&) { return kit::SelectState(); });
    bool base_loading = true, description_loading = true;
    std::size_t count = 0;
    // Holds pointers to the locals above, which therefore have to outlive the calls.
    PullRequestDefaultsTarget target { base, description, select, &base_loading, &description_loading, &count };
    auto set = [&](const gui::Entity<kit::InputState>& input, std::string text) {
        input.update(t.app(), [&](kit::InputState& s, auto& cx) { s.set_value(text, cx); });
    };

    set(base, "release");
    set(description, "mine");
    // "release" is not blank, so "main" is ignored; two paths give a count of 2 and no selection.
    apply_pull_request_defaults({ { "a.md", "b.md" }, "main", std::nullopt }, target, t);
    EXPECT_FALSE(base_loading || description_loading);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(base.read(t).value(), "release");
    EXPECT_EQ(description.read(t).value(), "mine");
    EXPECT_EQ(select.read(t).items().size(), 2u);
    EXPECT_FALSE(select.read(t).selected_value());

    set(base, "   ");
    // White space alone counts as blank, so "main" is filled in this time.
    apply_pull_request_defaults({ { "only.md" }, "main", "Template text" }, target, t);
    EXPECT_EQ(base.read(t).value(), "main");
    EXPECT_EQ(description.read(t).value(), "Template text");
    EXPECT_EQ(count, 1u);

    set(base, "");
    // With no default branch the blank input stays blank, while the list is emptied and the count
    // drops to 0.
    apply_pull_request_defaults({}, target, t);
    EXPECT_EQ(base.read(t).value(), "");
    EXPECT_TRUE(select.read(t).items().empty());
    EXPECT_EQ(count, 0u);
}

} // namespace
} // namespace workspace::git_page
