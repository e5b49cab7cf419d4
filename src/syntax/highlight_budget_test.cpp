// A highlight that runs out of its time budget, or is cancelled, still succeeds: the
// spans before the point where it gave up are those of a whole pass, the rest is plain.

#include "syntax/highlighter.h"

#include <gtest/gtest.h>

#include <tree_sitter/api.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "syntax/languages.h"

using namespace syntax;

namespace {

using namespace std::chrono_literals;

std::string repeated(std::string_view piece, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

// 35 KB of operators that the Swift grammar's parser takes minutes over.
std::string swift_operators()
{
    return "a" + repeated(" !== ", 5000) + "b\n" + repeated("<", 5000) + repeated(">", 5000);
}

// C# that ends inside an error after `count` half-open type arguments: the parser's
// wrap-up of it walks about as many stack paths as the text has tokens, each as long as
// the text.
std::string csharp_open_type_arguments(int count)
{
    return repeated("<a ", count);
}

// Counts what tree-sitter allocates while it lives, and raises `cancelled` once that
// passes `limit`: a highlight budget of parser work instead of time.
class ParserAllocationBudget {
public:
    ParserAllocationBudget(std::size_t limit, std::shared_ptr<std::atomic<bool>> cancelled)
    {
        limit_ = limit;
        allocated_ = 0;
        cancelled_ = std::move(cancelled);
        ts_set_allocator(counted_malloc, counted_calloc, counted_realloc, std::free);
    }
    ~ParserAllocationBudget()
    {
        ts_set_allocator(nullptr, nullptr, nullptr, nullptr);
        cancelled_.reset();
    }
    ParserAllocationBudget(const ParserAllocationBudget&) = delete;
    ParserAllocationBudget& operator=(const ParserAllocationBudget&) = delete;

    std::size_t allocated() const { return allocated_; }

private:
    static void count(std::size_t bytes)
    {
        if ((allocated_ += bytes) > limit_)
            cancelled_->store(true);
    }
    static void* counted_malloc(std::size_t bytes)
    {
        count(bytes);
        return std::malloc(bytes);
    }
    static void* counted_calloc(std::size_t count_of, std::size_t bytes)
    {
        count(count_of * bytes);
        return std::calloc(count_of, bytes);
    }
    static void* counted_realloc(void* memory, std::size_t bytes)
    {
        count(bytes);
        return std::realloc(memory, bytes);
    }

    // The allocator is the library's, one for the process.
    static inline std::atomic<std::size_t> allocated_ = 0;
    static inline std::size_t limit_ = 0;
    static inline std::shared_ptr<std::atomic<bool>> cancelled_;
};

// Hands the parser its text a byte at a time, counting the bytes, so that what the lexer
// reads shows; its progress callback stops the parse once more than `limit` went out.
struct CountedInput {
    std::string_view text;
    std::size_t limit = 0;
    std::size_t bytes_read = 0;

    static const char* read(void* payload, std::uint32_t byte, TSPoint, std::uint32_t* bytes_read)
    {
        auto* input = static_cast<CountedInput*>(payload);
        *bytes_read = byte < input->text.size() ? 1 : 0;
        input->bytes_read += *bytes_read;
        return *bytes_read ? input->text.data() + byte : "";
    }
    static bool progress(TSParseState* state)
    {
        const auto* input = static_cast<const CountedInput*>(state->payload);
        return input->bytes_read > input->limit;
    }
};

// The spans of a whole pass as a pass that gave up at `cut` must give them.
std::vector<HighlightSpan> cut_at(std::vector<HighlightSpan> spans, std::uint64_t cut)
{
    std::erase_if(spans, [&](const HighlightSpan& span) { return span.start >= cut; });
    for (auto& span : spans)
        span.end = std::min<std::uint64_t>(span.end, cut);
    return spans;
}

std::vector<HighlightSpan> whole_pass(const SyntaxLanguageConfig& config, std::string_view text)
{
    SyntaxHighlighter highlighter(config);
    auto spans = highlighter.highlight_text(text);
    EXPECT_TRUE(spans.has_value());
    EXPECT_EQ(highlighter.given_up_at(), std::nullopt);
    return spans ? *spans : std::vector<HighlightSpan> {};
}

// Runs every job on a thread of its own; joins them all when it goes.
class ThreadPerJob {
public:
    ~ThreadPerJob()
    {
        for (auto& thread : threads_)
            thread.join();
    }
    HelperPost post()
    {
        return [this](std::function<void()> job) { threads_.emplace_back(std::move(job)); };
    }

private:
    std::vector<std::thread> threads_;
};

TEST(HighlightBudget, APathologicalTextIsGivenUpAndLeftPlain)
{
    const auto text = swift_operators();
    SyntaxHighlighter highlighter(languages::swift_config());
    highlighter.set_budget({ 50ms, nullptr });
    auto spans = highlighter.highlight_text(text);
    ASSERT_TRUE(spans.has_value()) << spans.error().to_string();
    EXPECT_TRUE(spans->empty());
    EXPECT_EQ(highlighter.given_up_at(), 0u);

    auto lines = highlight_text_to_line_spans(highlighter, text);
    ASSERT_TRUE(lines.has_value());
    ASSERT_EQ(lines->size(), 2u);
    EXPECT_TRUE((*lines)[0].empty() && (*lines)[1].empty());
    EXPECT_EQ(highlighter.given_up_at(), 0u);

    // The next text is highlighted whole again.
    highlighter.set_budget({});
    EXPECT_FALSE(highlighter.highlight_text("let n = 1\n")->empty());
    EXPECT_EQ(highlighter.given_up_at(), std::nullopt);
}

TEST(HighlightBudget, GivingUpInAnInjectionKeepsTheHostsSpansBeforeIt)
{
    // The style block is the first injection; cancelling as its language is looked up
    // gives up the text from there on.
    const std::string text = "<p class=\"a\">hello {name}</p>\n<style>\np { color: red; }\n</style>\n"
                             "<script>\nlet n: number = 1;\n</script>\n<p>{n}</p>\n";
    const auto expected = whole_pass(languages::svelte_config(), text);
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    SyntaxHighlighter highlighter(languages::svelte_config(), [&](std::string_view name) {
        cancelled->store(true);
        return languages::language_config_for_name(name);
    });
    highlighter.set_budget({ kHighlightTimeLimit, cancelled });
    auto spans = highlighter.highlight_text(text);
    ASSERT_TRUE(spans.has_value()) << spans.error().to_string();
    ASSERT_TRUE(highlighter.given_up_at().has_value());
    const auto cut = *highlighter.given_up_at();
    EXPECT_EQ(cut, text.find("{name}") + 1); // the first expression, in TypeScript
    EXPECT_FALSE(spans->empty());
    EXPECT_EQ(*spans, cut_at(expected, cut));
}

TEST(HighlightBudget, WhereverItGivesUpTheSpansBeforeAreThoseOfAWholePass)
{
    // Budgets from nothing to nine tenths of what a whole pass took here, so that some run
    // out in the parse and some in the queries, on one thread and shared with helpers;
    // wherever it happens, what came before is exact.
    std::string cpp;
    for (int i = 0; i < 400; ++i)
        cpp += "// Item " + std::to_string(i) + ".\nstatic int f" + std::to_string(i)
            + "(int x) { return x > 1 ? x * 2 : \"s\"[0]; }\n";
    const auto expected = whole_pass(languages::cpp_config(), cpp); // compiles the queries too
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(whole_pass(languages::cpp_config(), cpp), expected);
    const auto whole = std::chrono::steady_clock::now() - started;
    int given_up = 0;
    for (int tenths = 0; tenths < 10; ++tenths) {
        const auto budget = std::chrono::duration_cast<std::chrono::milliseconds>(whole * tenths / 10);
        for (bool split : { false, true }) {
            SCOPED_TRACE(std::to_string(budget.count()) + " ms" + (split ? ", split" : ""));
            ThreadPerJob threads;
            SyntaxHighlighter highlighter(languages::cpp_config());
            if (split)
                highlighter.set_query_split({ threads.post(), 8, 1 });
            highlighter.set_budget({ budget, nullptr });
            auto spans = highlighter.highlight_text(cpp);
            ASSERT_TRUE(spans.has_value()) << spans.error().to_string();
            auto cut = highlighter.given_up_at().value_or(cpp.size());
            given_up += highlighter.given_up_at().has_value();
            EXPECT_EQ(*spans, cut_at(expected, cut)) << "given up at " << cut;
        }
    }
    EXPECT_GT(given_up, 0); // a budget of nothing gives up at once
}

TEST(HighlightBudget, ATextEndingInsideAnErrorIsGivenUpWhileTheParserWrapsItUp)
{
    // The parser allocates about 9 MB reading 12 KB of such C# to its end; wrapping it up
    // took it 3 s and 10 GB more (1.2 GB held at once) without a look at its budget.
    // Cancelled once it has allocated 32 MB, it stops within a path's worth more.
    constexpr std::size_t kLimit = 32 << 20;
    const auto text = csharp_open_type_arguments(4000);
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    SyntaxHighlighter highlighter(languages::csharp_config());
    highlighter.set_budget({ kHighlightTimeLimit, cancelled });
    ParserAllocationBudget budget(kLimit, cancelled);
    auto spans = highlighter.highlight_text(text);
    ASSERT_TRUE(spans.has_value()) << spans.error().to_string();
    EXPECT_TRUE(cancelled->load());
    EXPECT_TRUE(spans->empty());
    EXPECT_EQ(highlighter.given_up_at(), 0u);
    EXPECT_LT(budget.allocated(), 2 * kLimit);
}

TEST(HighlightBudget, ATextEndingInsideAnErrorIsStillHighlightedWhole)
{
    // The wrap-up weighs each path as it finds it; a smaller text still gets its tree.
    EXPECT_FALSE(whole_pass(languages::csharp_config(), csharp_open_type_arguments(500)).empty());
}

TEST(HighlightBudget, TextsTheLexerReadsToTheirEndOverAndOverAreGivenUpOnTime)
{
    // Stopped once the lexer has read 1 MB, a parse stops within a token's or a try's worth
    // more, wherever the lexer spends its reading.
    struct Case {
        const char* name;
        const SyntaxLanguageConfig& config;
        std::string text;
    };
    const Case cases[] = {
        // The lexer skips a run of characters that no token matches one at a time, and from
        // each Swift's scanner counts the `#` that follow, looking for a raw string's quote:
        // one call of the lexer read 72 MB of these 12 KB without a look at its budget.
        { "swift hashes", languages::swift_config(), repeated("#", 12000) },
        // In error recovery Scala's scanner reads on from every `.` for a string's end: each
        // token read to the end counted as one step of the hundred between two looks.
        { "scala dots", languages::scala_config(), repeated(".", 48000) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CountedInput input { c.text, 1 << 20 };
        std::unique_ptr<TSParser, decltype(&ts_parser_delete)> parser(ts_parser_new(), ts_parser_delete);
        ASSERT_TRUE(ts_parser_set_language(parser.get(), c.config.language()));
        std::unique_ptr<TSTree, decltype(&ts_tree_delete)> tree(
            ts_parser_parse_with_options(parser.get(), nullptr,
                { &input, CountedInput::read, TSInputEncodingUTF8, nullptr }, { &input, CountedInput::progress }),
            ts_tree_delete);
        EXPECT_EQ(tree, nullptr);
        EXPECT_LT(input.bytes_read, 2 * input.limit);
    }
}

TEST(HighlightBudget, ACancelledHighlightGivesUpAtOnce)
{
    auto cancelled = std::make_shared<std::atomic<bool>>(true);
    SyntaxHighlighter highlighter(languages::swift_config());
    highlighter.set_budget({ kHighlightTimeLimit, cancelled });
    auto spans = highlighter.highlight_text(swift_operators());
    ASSERT_TRUE(spans.has_value());
    EXPECT_TRUE(spans->empty());
    EXPECT_EQ(highlighter.given_up_at(), 0u);
}

} // namespace
