#include "gfm_markdown_viewer/parse_cmark.h"

#include "gfm_markdown_viewer/cmark_arena.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>

#include <mutex>
#include <vector>

namespace gfm_markdown_viewer {
namespace {

// Smart punctuation on; invalid UTF-8 is replaced so the model only ever holds UTF-8.
constexpr int kParserOptions = CMARK_OPT_SMART | CMARK_OPT_VALIDATE_UTF8;

// The GitHub extensions, registered and looked up once: registration writes
// process-wide tables, so it must not race with a parse.
const std::vector<cmark_syntax_extension*>& github_extensions()
{
    static const std::vector<cmark_syntax_extension*> extensions = [] {
        cmark_gfm_core_extensions_ensure_registered();
        std::vector<cmark_syntax_extension*> found;
        for (const char* name : { "table", "strikethrough", "autolink", "tasklist", "tagfilter" })
            if (auto* extension = cmark_find_syntax_extension(name))
                found.push_back(extension);
        return found;
    }();
    return extensions;
}

// The parser keeps the characters its extensions look for among inlines (autolinks,
// strikethrough) in one table for the whole process: attaching an extension sets them,
// and reading a tree's inlines sets them again and clears them when it ends. Inlines read
// on two threads at once would lose them, so one thread at a time attaches or reads them.
std::mutex& inline_table_mutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

cmark_node* parse_commonmark(std::string_view text, std::size_t limit)
{
    struct Step {
        const std::vector<cmark_syntax_extension*>* extensions;
        std::string_view text;
        cmark_parser* parser = nullptr;
        cmark_node* document = nullptr;
    } step { &github_extensions(), text };
    const auto within_limit = [&](void (*part)(Step&)) {
        struct Part {
            void (*part)(Step&);
            Step* step;
        } context { part, &step };
        return run_within_arena_limit(
            limit, [](void* c) { static_cast<Part*>(c)->part(*static_cast<Part*>(c)->step); }, &context);
    };
    {
        const std::lock_guard lock(inline_table_mutex());
        if (!within_limit([](Step& step) {
                step.parser = cmark_parser_new_with_mem(kParserOptions, cmark_arena_allocator());
                for (auto* extension : *step.extensions)
                    cmark_parser_attach_syntax_extension(step.parser, extension);
            }))
            return nullptr;
    }
    if (!within_limit([](Step& step) { cmark_parser_feed(step.parser, step.text.data(), step.text.size()); }))
        return nullptr;
    const std::lock_guard lock(inline_table_mutex());
    const bool finished = within_limit([](Step& step) {
        step.document = cmark_parser_finish(step.parser);
        cmark_parser_free(step.parser);
    });
    return finished ? step.document : nullptr;
}

std::string_view literal(cmark_node* node)
{
    const char* text = cmark_node_get_literal(node);
    return text ? std::string_view(text) : std::string_view();
}

std::string_view c_text(const char* text)
{
    return text ? std::string_view(text) : std::string_view();
}

} // namespace gfm_markdown_viewer
