/*
 * Turns the program's arguments into a port, an update offer and the options of the fake backend.
 * One pass over the arguments consumes each option with its value and refuses the whole command
 * line at the first thing it does not take. Combinations are checked only after the pass, so the
 * order of the options does not matter. The error string is ready to be printed as it is.
 */
#include "tests/support/fake_backend/arguments.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace test_support {

namespace {

// "WHAT=COUNT" into `inflated`; false for anything else.
bool parse_inflated(std::string_view argument, FakeBackendOptions::Inflated& inflated)
{
    const auto equals = argument.find('=');
    if (equals == std::string_view::npos)
        return false;
    const std::string_view what = argument.substr(0, equals);
    // Copied into a string because strtoull needs a terminating null, which a string_view does not
    // promise.
    const std::string count_text(argument.substr(equals + 1));
    char* end = nullptr;
    const unsigned long long count = std::strtoull(count_text.c_str(), &end, 10);
    // A count has to be digits to its end, so "labels=" and "labels=12x" are refused. A number too
    // large for the type comes back as its maximum and so fails the upper limit too; a count of 0
    // passes.
    if (count_text.empty() || *end != '\0' || count > 10'000'000)
        return false;
    std::size_t* slot = what == "labels" ? &inflated.labels
        : what == "reviewers"            ? &inflated.reviewers
        : what == "assignees"            ? &inflated.assignees
        : what == "issue-labels"         ? &inflated.issue_labels
        : what == "title"                ? &inflated.title
                                         : nullptr;
    // An unknown name is refused here, before anything is written, so `inflated` changes only on
    // success. Repeated options add up across names, and for the same name the last count wins.
    if (!slot)
        return false;
    *slot = static_cast<std::size_t>(count);
    return true;
}

} // namespace

std::expected<FakeBackendArguments, std::string> parse_fake_backend_arguments(std::span<const char* const> args)
{
    const auto usage = [] { return std::unexpected(std::string(kFakeBackendUsage)); };
    FakeBackendArguments parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view name = args[i];
        // An option given last without a value fails every branch and ends in the usage line.
        // Otherwise the next argument is its value, whatever it looks like, and ++i keeps it from
        // being read as an option.
        const bool has_value = i + 1 < args.size();
        if (name == "--offer-update" && has_value) {
            parsed.offered_archive = args[++i];
        } else if (name == "--offer-version" && has_value) {
            parsed.offered_version = args[++i];
        } else if (name == "--world" && has_value) {
            const std::string_view world = args[++i];
            if (world != "fixed" && world != "large")
                return usage();
            parsed.options.world = world == "large" ? world::Size::large : world::Size::fixed;
        } else if (name == "--pull-request-head" && has_value) {
            parsed.options.pull_request_head = args[++i];
        } else if (name == "--inflate" && has_value) {
            if (!parse_inflated(args[++i], parsed.options.inflated))
                return usage();
        } else if (name == "--deep-path" && has_value) {
            const std::string text = args[++i];
            // strtoull accepts a minus sign and wraps the value, hence the separate test for a
            // leading '-'. Zero is refused because deep_path_levels uses it for "no deep path".
            char* end = nullptr;
            const unsigned long long levels = std::strtoull(text.c_str(), &end, 10);
            // A million levels make a path of 2 MB, well inside an answer.
            if (text.empty() || text[0] == '-' || *end != '\0' || levels == 0 || levels > 1'000'000)
                return usage();
            parsed.options.deep_path_levels = static_cast<std::size_t>(levels);
        } else if (name == "--port" && has_value) {
            char* end = nullptr;
            const char* text = args[++i];
            const long value = std::strtol(text, &end, 10);
            // `end == text` catches a value without any digits, such as an empty one, and the test
            // of *end catches "80x". Port 0 is refused although it is the default: a free port is
            // had by leaving the option out.
            if (end == text || *end != '\0' || value <= 0 || value > 65535)
                return usage();
            parsed.port = static_cast<int>(value);
        } else {
            return usage();
        }
    }
    // The head is that of acme/widgets#42; the large world has no such pull request, and
    // serving it unchanged would look as if the option had worked.
    if (parsed.options.pull_request_head && parsed.options.world == world::Size::large)
        return std::unexpected(std::string("norla-fake-backend: --pull-request-head sets the head of acme/widgets#42, "
                                           "which only the fixed world has; it cannot be given with --world large"));
    if (parsed.options.deep_path_levels > 0 && parsed.options.world == world::Size::large)
        return std::unexpected(std::string("norla-fake-backend: --deep-path adds a file to acme/widgets and its #42, "
                                           "which only the fixed world has; it cannot be given with --world large"));
    return parsed;
}

} // namespace test_support
