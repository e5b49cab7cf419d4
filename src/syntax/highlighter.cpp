#include "syntax/highlighter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <span>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>

#include "syntax/languages.h"
#include "syntax/line_bounds.h"
#include "syntax/query_predicates.h"

namespace syntax {

namespace {

constexpr unsigned kMaxInjectionDepth = 8;

using Clock = std::chrono::steady_clock;

struct ParserDeleter {
    void operator()(TSParser* parser) const { ts_parser_delete(parser); }
};
struct TreeDeleter {
    void operator()(TSTree* tree) const { ts_tree_delete(tree); }
};
struct CursorDeleter {
    void operator()(TSQueryCursor* cursor) const { ts_query_cursor_delete(cursor); }
};
using ParserPtr = std::unique_ptr<TSParser, ParserDeleter>;
using TreePtr = std::unique_ptr<TSTree, TreeDeleter>;
using CursorPtr = std::unique_ptr<TSQueryCursor, CursorDeleter>;

// Matches a cursor keeps open at once. Unbounded, deep nesting (thousands of operators or
// brackets) keeps a match open per level, and each step of the cursor then costs a pass
// over all of them, between the points where it checks its deadline. Ordinary texts stay
// far below this many.
constexpr std::uint32_t kQueryMatchLimit = 1024;

CursorPtr new_cursor()
{
    CursorPtr cursor(ts_query_cursor_new());
    ts_query_cursor_set_match_limit(cursor.get(), kQueryMatchLimit);
    return cursor;
}

// Captures handed out between two looks at the clock: the cursor itself only looks while
// it searches, and not at all while every step finds a match.
constexpr unsigned kCapturesPerDeadlineCheck = 32;

// One parsed language region: the whole text, or the ranges an injection gave.
struct Layer {
    const SyntaxLanguageConfig* config = nullptr;
    const SyntaxLanguageConfig* parent = nullptr;
    TreePtr tree;
    std::vector<TSRange> ranges;
    unsigned depth = 0;
};

// A highlight of one node: [start, end) with a highlight index.
struct Interval {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t highlight = 0;
    std::uint32_t depth = 0;
    std::uint32_t order = 0;
};

// When a call's work must stop: at a time, or when another thread cancels it.
struct Deadline {
    Clock::time_point at;
    const std::atomic<bool>* cancelled = nullptr;
    bool expired = false;

    bool check()
    {
        if (!expired && (Clock::now() > at || (cancelled && cancelled->load(std::memory_order_relaxed))))
            expired = true;
        return expired;
    }
};

bool parse_progress(TSParseState* state)
{
    return static_cast<Deadline*>(state->payload)->check();
}
bool query_progress(TSQueryCursorState* state)
{
    return static_cast<Deadline*>(state->payload)->check();
}

TSRange whole_range()
{
    return TSRange { { 0, 0 }, { UINT32_MAX, UINT32_MAX }, 0, UINT32_MAX };
}

bool range_ends_before(const TSRange& range, std::uint32_t byte)
{
    return range.end_byte <= byte;
}

// The ranges of `nodes` (without their children unless `include_children`), cut to the
// parent layer's ranges.
std::vector<TSRange> intersect_ranges(
    const std::vector<TSRange>& parent_ranges, const std::vector<TSNode>& nodes, bool include_children)
{
    std::vector<TSRange> result;
    if (parent_ranges.empty() || nodes.empty())
        return result;
    std::size_t parent_index = 0;
    TSRange parent = parent_ranges[0];
    for (const auto& node : nodes) {
        TSRange preceding { { 0, 0 }, ts_node_start_point(node), 0, ts_node_start_byte(node) };
        TSRange following { ts_node_end_point(node), { UINT32_MAX, UINT32_MAX }, ts_node_end_byte(node), UINT32_MAX };
        std::vector<TSRange> excluded;
        if (!include_children) {
            auto count = ts_node_child_count(node);
            for (std::uint32_t i = 0; i < count; ++i) {
                auto child = ts_node_child(node, i);
                excluded.push_back({ ts_node_start_point(child), ts_node_end_point(child), ts_node_start_byte(child),
                    ts_node_end_byte(child) });
            }
        }
        excluded.push_back(following);
        for (const auto& excluded_range : excluded) {
            TSRange range { preceding.end_point, excluded_range.start_point, preceding.end_byte,
                excluded_range.start_byte };
            preceding = excluded_range;
            if (range.end_byte < range.start_byte)
                continue;
            while (parent.start_byte <= range.end_byte) {
                if (parent.end_byte > range.start_byte) {
                    if (range.start_byte < parent.start_byte) {
                        range.start_byte = parent.start_byte;
                        range.start_point = parent.start_point;
                    }
                    if (parent.end_byte < range.end_byte) {
                        if (range.start_byte < parent.end_byte)
                            result.push_back(
                                { range.start_point, parent.end_point, range.start_byte, parent.end_byte });
                        range.start_byte = parent.end_byte;
                        range.start_point = parent.end_point;
                    } else {
                        if (range.start_byte < range.end_byte)
                            result.push_back(range);
                        break;
                    }
                }
                if (++parent_index >= parent_ranges.size())
                    return result;
                parent = parent_ranges[parent_index];
            }
        }
    }
    return result;
}

struct LocalDefinition {
    std::string_view name;
    std::uint32_t value_end = 0;
    std::optional<std::uint32_t> highlight;
};

struct LocalScope {
    std::uint32_t end = UINT32_MAX;
    bool inherits = false;
    std::vector<LocalDefinition> definitions;
};

// An injection found in one layer, before it is parsed.
struct PendingInjection {
    std::string language;
    bool uses_parent = false;
    bool uses_self = false;
    std::vector<TSNode> nodes;
    bool include_children = false;
};

} // namespace

struct HighlighterState {
    ParserPtr parser { ts_parser_new() };
    CursorPtr cursor = new_cursor();
    PredicateEvaluator predicates;
    std::string_view source;
    Deadline deadline;
    TSQueryCursorOptions query_options { &deadline, query_progress };
    std::vector<Layer> layers;
    std::vector<Interval> intervals;
    std::uint32_t order = 0;
    // Where the work gave up when the deadline passed: highlights are complete before it.
    std::uint32_t given_up_at = UINT32_MAX;

    void give_up_at(std::uint32_t byte) { given_up_at = std::min(given_up_at, byte); }
};

SyntaxHighlighter::SyntaxHighlighter(const SyntaxLanguageConfig& config)
    : SyntaxHighlighter(config, [](std::string_view name) { return languages::language_config_for_name(name); })
{
}

SyntaxHighlighter::SyntaxHighlighter(const SyntaxLanguageConfig& config, InjectionResolver resolver)
    : config_(&config)
    , resolver_(std::move(resolver))
    , state_(std::make_unique<HighlighterState>())
{
}

SyntaxHighlighter::~SyntaxHighlighter() = default;

void SyntaxHighlighter::set_query_split(QuerySplit split)
{
    split_ = std::move(split);
}

void SyntaxHighlighter::set_budget(HighlightBudget budget)
{
    budget_ = std::move(budget);
}

namespace {

const char* read_source(void* payload, std::uint32_t byte, TSPoint, std::uint32_t* bytes_read)
{
    auto* source = static_cast<std::string_view*>(payload);
    if (byte >= source->size()) {
        *bytes_read = 0;
        return "";
    }
    *bytes_read = static_cast<std::uint32_t>(source->size() - byte);
    return source->data() + byte;
}

// The layer's tree, or none when the deadline passed first.
Result<TreePtr> parse_layer(TSParser* parser, std::string_view source, const SyntaxLanguageConfig& config,
    const std::vector<TSRange>& ranges, Deadline& deadline)
{
    if (!ts_parser_set_language(parser, config.language()))
        return platform::fail(fmt::format("the {} grammar is of an unsupported version", config.name()));
    if (!ts_parser_set_included_ranges(parser, ranges.data(), static_cast<std::uint32_t>(ranges.size())))
        return platform::fail("invalid injection ranges");
    TSInput input { &source, read_source, TSInputEncodingUTF8, nullptr };
    TSParseOptions options { &deadline, parse_progress };
    TreePtr tree(ts_parser_parse_with_options(parser, nullptr, input, options));
    if (!tree) {
        ts_parser_reset(parser);
        if (deadline.expired)
            return tree;
        return platform::fail("the parser gave no tree");
    }
    return tree;
}

// The cursor keeps a pointer to `options` while it runs.
void exec_query(TSQueryCursor* cursor, const TSQuery* query, const Layer& layer, const TSQueryCursorOptions& options)
{
    auto root = ts_tree_root_node(layer.tree.get());
    if (layer.ranges.empty())
        ts_query_cursor_set_byte_range(cursor, 0, UINT32_MAX);
    else
        ts_query_cursor_set_byte_range(cursor, layer.ranges.front().start_byte, layer.ranges.back().end_byte);
    ts_query_cursor_exec_with_options(cursor, query, root, &options);
}

std::vector<PendingInjection> find_injections(HighlighterState& state, const Layer& layer)
{
    std::vector<PendingInjection> injections;
    const auto& config = *layer.config;
    auto* query = config.injections_query();
    if (!query)
        return injections;
    const auto& captures = config.injection_captures();
    std::vector<std::optional<std::size_t>> combined(config.injection_patterns().size());
    exec_query(state.cursor.get(), query, layer, state.query_options);
    TSQueryMatch match;
    // After its deadline the cursor still hands out what it finished; that is not waited for.
    for (unsigned count = 1; !state.deadline.expired && ts_query_cursor_next_match(state.cursor.get(), &match);
         ++count) {
        if (count % kCapturesPerDeadlineCheck == 0 && state.deadline.check())
            break;
        const auto& predicates = config.injection_patterns()[match.pattern_index];
        if (!state.predicates.satisfies(predicates, match))
            continue;
        PendingInjection injection;
        if (auto language = predicates.setting("injection.language"))
            injection.language = std::string(*language);
        injection.uses_self = predicates.has_setting("injection.self");
        injection.uses_parent = predicates.has_setting("injection.parent");
        injection.include_children = predicates.has_setting("injection.include-children");
        for (std::uint16_t i = 0; i < match.capture_count; ++i) {
            auto capture = match.captures[i];
            if (captures.injection_language && capture.index == *captures.injection_language)
                injection.language = std::string(node_text(state.source, capture.node));
            else if (captures.injection_content && capture.index == *captures.injection_content)
                injection.nodes.push_back(capture.node);
        }
        if (injection.nodes.empty())
            continue;
        if (!predicates.has_setting("injection.combined")) {
            injections.push_back(std::move(injection));
            continue;
        }
        auto& slot = combined[match.pattern_index];
        if (!slot) {
            slot = injections.size();
            injections.push_back(std::move(injection));
            continue;
        }
        auto& existing = injections[*slot];
        existing.nodes.insert(existing.nodes.end(), injection.nodes.begin(), injection.nodes.end());
        if (existing.language.empty())
            existing.language = std::move(injection.language);
    }
    return injections;
}

// One capture whose match passed its predicates, in the order the query gave it.
struct CaptureEvent {
    const void* node_id = nullptr;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t capture = 0;
    std::uint32_t pattern = 0;
    std::uint32_t value_end = 0; // of a local definition: where its value ends
};

// Turns the captures of one layer, in query order, into highlights: resolves locals and
// the rule that the first pattern capturing a node decides its highlight. Locals need
// every capture before in document order; without them each node stands alone.
class CaptureResolver {
public:
    CaptureResolver(const Layer& layer, std::string_view source, std::vector<Interval>& out)
        : layer_(layer)
        , config_(*layer.config)
        , special_(config_.highlight_captures())
        , source_(source)
        , out_(out)
    {
    }

    void feed(const CaptureEvent& event)
    {
        const auto& predicates = config_.highlight_patterns()[event.pattern];
        auto start = event.start;
        auto end = event.end;
        if (event.node_id != node_id_ || start != node_start_ || end != node_end_) {
            node_id_ = event.node_id;
            node_start_ = start;
            node_end_ = end;
            claimed_ = false;
            definition_.reset();
            reference_found_ = false;
            reference_highlight_.reset();
        }
        while (scopes_.size() > 1 && start >= scopes_.back().end)
            pop_scope();

        if (event.pattern < config_.locals_pattern_count()) {
            if (event.capture == special_.local_scope) {
                auto inherits = predicates.setting("local.scope-inherits");
                scopes_.push_back({ end, !inherits || *inherits == "true", {} });
            } else if (event.capture == special_.local_definition) {
                auto name = text(event);
                scopes_.back().definitions.push_back({ name, event.value_end, std::nullopt });
                definition_ = std::pair(scopes_.size() - 1, scopes_.back().definitions.size() - 1);
                definitions_by_name_[name].push_back(*definition_);
                reference_found_ = false;
                reference_highlight_.reset();
            } else if (event.capture == special_.local_reference && !definition_) {
                if (!reference_found_)
                    find_reference(text(event), start);
            }
            return;
        }

        if (claimed_ || config_.private_captures()[event.capture])
            return;
        bool is_local = definition_.has_value() || reference_found_;
        if (is_local && predicates.refutes("local"))
            return;
        if (!is_local && predicates.asserts("local"))
            return;
        claimed_ = true;
        auto highlight = config_.capture_highlights()[event.capture];
        if (definition_ && definition_->first < scopes_.size()
            && definition_->second < scopes_[definition_->first].definitions.size())
            scopes_[definition_->first].definitions[definition_->second].highlight = highlight;
        auto effective = reference_highlight_ ? reference_highlight_ : highlight;
        if (effective && end > start)
            emit(start, end, *effective);
    }

private:
    void pop_scope()
    {
        // The closing scope's definitions are the last of each name's list.
        for (const auto& definition : scopes_.back().definitions) {
            auto found = definitions_by_name_.find(definition.name);
            found->second.pop_back();
            if (found->second.empty())
                definitions_by_name_.erase(found);
        }
        scopes_.pop_back();
    }

    // The latest definition of `name` that a reference at `start` sees: inner scopes
    // first, up to the first scope that does not inherit its parent's names.
    void find_reference(std::string_view name, std::uint32_t start)
    {
        auto found = definitions_by_name_.find(name);
        if (found == definitions_by_name_.end())
            return;
        std::size_t outermost = scopes_.size() - 1;
        while (outermost > 0 && scopes_[outermost].inherits)
            --outermost;
        const auto& places = found->second;
        for (auto place = places.rbegin(); place != places.rend() && place->first >= outermost; ++place) {
            const auto& definition = scopes_[place->first].definitions[place->second];
            if (start >= definition.value_end) {
                reference_found_ = true;
                reference_highlight_ = definition.highlight;
                return;
            }
        }
    }

    std::string_view text(const CaptureEvent& event) const
    {
        if (event.start >= source_.size() || event.end <= event.start)
            return {};
        return source_.substr(event.start, std::min<std::size_t>(event.end, source_.size()) - event.start);
    }

    // Order is given when the layer's highlights are put together.
    void emit(std::uint32_t start, std::uint32_t end, std::uint32_t highlight)
    {
        if (layer_.ranges.empty()) {
            out_.push_back({ start, end, highlight, layer_.depth, 0 });
            return;
        }
        // An injected node may span text the layer does not own; colour only its ranges.
        auto it = std::partition_point(layer_.ranges.begin(), layer_.ranges.end(),
            [&](const TSRange& range) { return range_ends_before(range, start); });
        for (; it != layer_.ranges.end() && it->start_byte < end; ++it) {
            auto piece_start = std::max(start, it->start_byte);
            auto piece_end = std::min(end, it->end_byte);
            if (piece_end > piece_start)
                out_.push_back({ piece_start, piece_end, highlight, layer_.depth, 0 });
        }
    }

    const Layer& layer_;
    const SyntaxLanguageConfig& config_;
    const SpecialCaptures& special_;
    std::string_view source_;
    std::vector<Interval>& out_;
    std::vector<LocalScope> scopes_ = std::vector<LocalScope>(1);
    // Where each name is defined in the open scopes, (scope, definition) in order.
    std::unordered_map<std::string_view, std::vector<std::pair<std::size_t, std::size_t>>> definitions_by_name_;
    const void* node_id_ = nullptr;
    std::uint32_t node_start_ = UINT32_MAX;
    std::uint32_t node_end_ = UINT32_MAX;
    bool claimed_ = false;
    std::optional<std::pair<std::size_t, std::size_t>> definition_;
    bool reference_found_ = false;
    std::optional<std::uint32_t> reference_highlight_;
};

struct ByteRange {
    std::uint32_t from = 0;
    std::uint32_t to = UINT32_MAX;
};

// Runs the highlights query of `layer` on `tree` over `range` and hands `sink` every
// capture of a node that starts in `keep`, in query order. A match that crosses a bound
// between two parts is found on both sides; each side keeps the captures that start on it.
// When `deadline` (the options' payload) passes, it stops and answers the byte before
// which every capture was handed out; UINT32_MAX when it ran to the end.
template<typename Sink>
std::uint32_t scan_captures(const Layer& layer, const TSTree* tree, ByteRange range, ByteRange keep,
    TSQueryCursor* cursor, PredicateEvaluator& evaluator, const TSQueryCursorOptions& options, Deadline& deadline,
    Sink&& sink)
{
    const auto& config = *layer.config;
    const auto& special = config.highlight_captures();
    ts_query_cursor_set_byte_range(cursor, range.from, range.to);
    ts_query_cursor_exec_with_options(cursor, config.highlights_query(), ts_tree_root_node(tree), &options);

    std::uint32_t checked_match = UINT32_MAX;
    bool checked_result = false;
    TSQueryMatch match;
    std::uint32_t capture_index = 0;
    // Captures come in order of their start: those before the last one are all out.
    std::uint32_t reached = keep.from;
    // After its deadline the cursor still hands out what it finished; that is not waited for.
    for (unsigned count = 1; !deadline.expired && ts_query_cursor_next_capture(cursor, &match, &capture_index);
         ++count) {
        if (count % kCapturesPerDeadlineCheck == 0 && deadline.check())
            break;
        auto capture = match.captures[capture_index];
        auto start = ts_node_start_byte(capture.node);
        reached = std::max(reached, start);
        if (start < keep.from || start >= keep.to)
            continue;
        if (checked_match != match.id) {
            checked_match = match.id;
            checked_result = evaluator.satisfies(config.highlight_patterns()[match.pattern_index], match);
        }
        if (!checked_result) {
            ts_query_cursor_remove_match(cursor, match.id);
            checked_match = UINT32_MAX;
            continue;
        }
        CaptureEvent event { capture.node.id, start, ts_node_end_byte(capture.node), capture.index, match.pattern_index,
            0 };
        if (match.pattern_index < config.locals_pattern_count() && capture.index == special.local_definition)
            for (std::uint16_t i = 0; i < match.capture_count; ++i)
                if (match.captures[i].index == special.local_definition_value)
                    event.value_end = ts_node_end_byte(match.captures[i].node);
        sink(event);
    }
    return deadline.expired ? reached : UINT32_MAX;
}

// The byte range a layer's query runs over.
ByteRange layer_extent(const Layer& layer)
{
    if (layer.ranges.empty())
        return {};
    return { layer.ranges.front().start_byte, layer.ranges.back().end_byte };
}

// One byte range of a split query, with what it found.
struct QueryPart {
    ByteRange range;
    ByteRange keep;
    std::vector<Interval> intervals; // resolved here when the layer has no locals
    std::vector<CaptureEvent> events; // resolved in document order afterwards
    std::uint32_t given_up_at = UINT32_MAX; // as scan_captures answers
};

// The parts of one split query, taken in turn by the highlighting thread and helpers.
// Helpers hold it by shared pointer, so a helper that starts after the work is over finds
// no part left and touches nothing else.
struct SplitQuery {
    const Layer* layer = nullptr;
    TreePtr tree; // helpers query their own copies of it
    std::string_view source;
    Deadline deadline;
    bool resolve_in_parts = false;
    std::vector<QueryPart> parts;
    std::atomic<std::size_t> next { 0 };
    std::mutex mutex;
    std::condition_variable finished_changed;
    std::size_t finished = 0;

    // Takes and runs parts until none is left.
    void work()
    {
        for (;;) {
            auto index = next.fetch_add(1);
            if (index >= parts.size())
                return;
            run(parts[index]);
            std::lock_guard lock(mutex);
            ++finished;
            finished_changed.notify_all();
        }
    }

    void run(QueryPart& part)
    {
        TreePtr copy(ts_tree_copy(tree.get()));
        CursorPtr cursor = new_cursor();
        PredicateEvaluator evaluator;
        evaluator.set_source(source);
        Deadline part_deadline = deadline;
        TSQueryCursorOptions options { &part_deadline, query_progress };
        if (resolve_in_parts) {
            CaptureResolver resolver(*layer, source, part.intervals);
            part.given_up_at = scan_captures(*layer, copy.get(), part.range, part.keep, cursor.get(), evaluator,
                options, part_deadline, [&](const CaptureEvent& event) { resolver.feed(event); });
        } else {
            part.given_up_at = scan_captures(*layer, copy.get(), part.range, part.keep, cursor.get(), evaluator,
                options, part_deadline, [&](const CaptureEvent& event) { part.events.push_back(event); });
        }
    }

    void wait_all()
    {
        std::unique_lock lock(mutex);
        finished_changed.wait(lock, [&] { return finished == parts.size(); });
    }
};

// Numbers the highlights from `first` on in the order they were recorded.
void number_from(HighlighterState& state, std::size_t first)
{
    for (auto i = first; i < state.intervals.size(); ++i)
        state.intervals[i].order = state.order++;
}

// Records the highlights of one layer's nodes, sharing the query with helpers when the
// layer is large enough to be worth splitting.
void collect_highlights(HighlighterState& state, std::size_t layer_index, const QuerySplit& split)
{
    const auto& layer = state.layers[layer_index];
    auto extent = layer_extent(layer);
    if (state.deadline.check()) {
        state.give_up_at(extent.from);
        return;
    }
    // Splits fall inside the text; the first and last part keep what lies beyond it.
    auto from = extent.from;
    auto to = std::min<std::uint64_t>(extent.to, state.source.size());
    auto parts = std::max(1u, split.parts);
    auto per_part = std::max<std::size_t>(1, split.min_part_bytes);
    parts = to > from ? static_cast<unsigned>(std::min<std::uint64_t>(parts, (to - from) / per_part)) : 1;
    const auto first = state.intervals.size();
    if (!split.post || parts < 2) {
        CaptureResolver resolver(layer, state.source, state.intervals);
        state.give_up_at(scan_captures(layer, layer.tree.get(), extent, {}, state.cursor.get(), state.predicates,
            state.query_options, state.deadline, [&](const CaptureEvent& event) { resolver.feed(event); }));
        number_from(state, first);
        return;
    }

    auto query = std::make_shared<SplitQuery>();
    query->layer = &layer;
    query->tree.reset(ts_tree_copy(layer.tree.get()));
    query->source = state.source;
    query->deadline = state.deadline;
    query->resolve_in_parts = layer.config->locals_pattern_count() == 0;
    query->parts.resize(parts);
    for (unsigned i = 0; i < parts; ++i) {
        auto& part = query->parts[i];
        auto bound = [&](unsigned k) { return static_cast<std::uint32_t>(from + (to - from) * k / parts); };
        part.keep = { i == 0 ? 0 : bound(i), i + 1 == parts ? UINT32_MAX : bound(i + 1) };
        part.range = { i == 0 ? extent.from : part.keep.from, i + 1 == parts ? extent.to : part.keep.to };
    }
    // Each helper takes parts until none is left; more helpers than the machine has
    // threads would only wait in the pool's queue.
    auto helpers = std::min(parts - 1, std::max(2u, std::thread::hardware_concurrency()) - 1);
    for (unsigned i = 0; i < helpers; ++i)
        split.post([query] { query->work(); });
    query->work();
    query->wait_all();
    query->tree.reset();

    CaptureResolver resolver(layer, state.source, state.intervals);
    for (const auto& part : query->parts) {
        state.give_up_at(part.given_up_at);
        state.intervals.insert(state.intervals.end(), part.intervals.begin(), part.intervals.end());
        for (const auto& event : part.events)
            resolver.feed(event);
    }
    number_from(state, first);
}

// Whether the injections of `layer` are looked for.
bool searches_injections(const Layer& layer)
{
    return layer.depth < kMaxInjectionDepth && layer.config->injections_query();
}

// The deadline passed while layer `index` had its injections parsed and highlighted,
// those in `pending` still to do. Layers after `index` were not searched for injections
// of their own yet, and layers come in no text order, so the text is given up from the
// first place where a layer may be missing.
void give_up_unbuilt(HighlighterState& state, std::size_t index, std::span<const PendingInjection> pending)
{
    for (const auto& injection : pending)
        for (const auto& node : injection.nodes)
            state.give_up_at(ts_node_start_byte(node));
    for (auto later = index + 1; later < state.layers.size(); ++later)
        if (searches_injections(state.layers[later]))
            state.give_up_at(layer_extent(state.layers[later]).from);
}

// The language an injection names, or none.
const SyntaxLanguageConfig* injection_config(
    const PendingInjection& injection, const Layer& layer, const InjectionResolver& resolver)
{
    const SyntaxLanguageConfig* config = nullptr;
    if (injection.uses_self)
        config = layer.config;
    else if (injection.uses_parent)
        config = layer.parent;
    else if (!injection.language.empty() && resolver)
        config = resolver(injection.language);
    return config && config->has_grammar() ? config : nullptr;
}

// Parses the text and records its highlights, then layer by layer parses the injections
// each layer's query finds and records theirs. Each layer is highlighted as soon as it is
// parsed, so that when the deadline passes the highlights recorded so far stand, up to
// the first place where a layer or a highlight may be missing.
Result<void> highlight_layers(HighlighterState& state, const SyntaxLanguageConfig& root,
    const InjectionResolver& resolver, const QuerySplit& split)
{
    auto tree = parse_layer(state.parser.get(), state.source, root, {}, state.deadline);
    if (!tree)
        return platform::fail("Highlight failed: " + tree.error().to_string());
    if (!*tree) {
        state.give_up_at(0);
        return {};
    }
    state.layers.push_back({ &root, nullptr, std::move(*tree), {}, 0 });
    for (std::size_t index = 0; index < state.layers.size(); ++index) {
        std::vector<PendingInjection> injections;
        if (searches_injections(state.layers[index]))
            injections = find_injections(state, state.layers[index]);
        if (state.deadline.expired) {
            // The injections found need not be the first ones of the layer.
            state.give_up_at(layer_extent(state.layers[index]).from);
            give_up_unbuilt(state, index, {});
            return {};
        }
        if (index == 0) {
            collect_highlights(state, 0, split);
            if (state.deadline.expired) {
                give_up_unbuilt(state, 0, injections);
                return {};
            }
        }
        for (std::size_t next = 0; next < injections.size(); ++next) {
            auto& injection = injections[next];
            const auto& layer = state.layers[index];
            const auto* config = injection_config(injection, layer, resolver);
            if (!config)
                continue;
            // Matches of a combined injection need not arrive in text order.
            std::stable_sort(injection.nodes.begin(), injection.nodes.end(),
                [](TSNode a, TSNode b) { return ts_node_start_byte(a) < ts_node_start_byte(b); });
            auto parent_ranges = layer.ranges.empty() ? std::vector<TSRange> { whole_range() } : layer.ranges;
            auto ranges = intersect_ranges(parent_ranges, injection.nodes, injection.include_children);
            if (ranges.empty())
                continue;
            auto injected = parse_layer(state.parser.get(), state.source, *config, ranges, state.deadline);
            if (!injected)
                continue;
            if (!*injected) {
                give_up_unbuilt(state, index, std::span(injections).subspan(next));
                return {};
            }
            auto depth = layer.depth + 1;
            auto* parent_config = layer.config;
            state.layers.push_back({ config, parent_config, std::move(*injected), std::move(ranges), depth });
            collect_highlights(state, state.layers.size() - 1, split);
            if (state.deadline.expired) {
                give_up_unbuilt(state, index, std::span(injections).subspan(next + 1));
                return {};
            }
        }
    }
    return {};
}

// Freeing the trees of a large text takes a while that no span waits for: a helper does
// it when there is one, once the spans are out, so that it takes no processor from them.
void release_layers(HighlighterState& state, const QuerySplit& split)
{
    if (state.layers.empty())
        return;
    auto per_part = std::max<std::size_t>(1, split.min_part_bytes);
    if (!split.post || state.source.size() / per_part < 2) {
        state.layers.clear();
        return;
    }
    auto layers = std::make_shared<std::vector<Layer>>(std::move(state.layers));
    state.layers.clear();
    split.post([layers] { layers->clear(); });
}

// Frees the trees when it goes, after the spans are out.
struct LayersRelease {
    HighlighterState& state;
    const QuerySplit& split;
    ~LayersRelease() { release_layers(state, split); }
};

// Walks the ranges between consecutive boundaries (the text's ends and every start and
// end of a highlight); the innermost open highlight (the one that started last) colours
// each. Starts come in order; pending ends wait in a min-heap. False when a callback
// stopped the walk.
template<typename OnSpan, typename OnSourceEnd>
bool walk_highlights(
    const std::vector<Interval>& intervals, std::uint32_t text_end, OnSpan&& on_span, OnSourceEnd&& on_source_end)
{
    std::vector<const Interval*> open;
    std::vector<std::uint32_t> ends;
    std::size_t next = 0;
    for (std::uint32_t start = 0; start < text_end;) {
        while (next < intervals.size() && intervals[next].start <= start) {
            ends.push_back(std::min(intervals[next].end, text_end));
            std::push_heap(ends.begin(), ends.end(), std::greater<> {});
            open.push_back(&intervals[next++]);
        }
        while (!ends.empty() && ends.front() <= start) {
            std::pop_heap(ends.begin(), ends.end(), std::greater<> {});
            ends.pop_back();
        }
        auto end = text_end;
        if (next < intervals.size())
            end = std::min(end, intervals[next].start);
        if (!ends.empty())
            end = std::min(end, ends.front());
        while (!open.empty() && open.back()->end <= start)
            open.pop_back();
        if (!open.empty() && open.back()->highlight < kRecognizedNameCount) {
            auto kind = kHighlightIndexKinds[open.back()->highlight];
            if (kind != kNoHighlightKind
                && on_span(HighlightSpan { start, end, static_cast<HighlightKind>(kind) }) == StreamControl::Stop)
                return false;
        }
        if (on_source_end(end) == StreamControl::Stop)
            return false;
        start = end;
    }
    return true;
}

} // namespace

Result<bool> SyntaxHighlighter::find_highlights(std::string_view text)
{
    given_up_at_.reset();
    if (!config_->has_grammar() || text.empty() || text.size() > kMaxHighlightBytes)
        return false;
    auto& state = *state_;
    state.source = text;
    state.deadline = { Clock::now() + budget_.time, budget_.cancelled.get() };
    state.layers.clear();
    state.intervals.clear();
    state.order = 0;
    state.given_up_at = UINT32_MAX;
    state.predicates.set_source(text);

    TRY(highlight_layers(state, *config_, resolver_, split_));

    auto& intervals = state.intervals;
    if (state.given_up_at < text.size()) {
        // What lies before the point where the work stopped is coloured as a whole pass
        // would colour it; what lies after is left plain rather than half done.
        const auto cut = state.given_up_at;
        std::erase_if(intervals, [cut](const Interval& interval) { return interval.start >= cut; });
        for (auto& interval : intervals)
            interval.end = std::min(interval.end, cut);
        given_up_at_ = cut;
    }
    auto before = [](const Interval& a, const Interval& b) {
        if (a.start != b.start)
            return a.start < b.start;
        if (a.end != b.end)
            return a.end > b.end;
        if (a.depth != b.depth)
            return a.depth < b.depth;
        return a.order < b.order;
    };
    // Captures of one layer arrive in this order already; only injected layers mix it.
    if (!std::is_sorted(intervals.begin(), intervals.end(), before))
        std::sort(intervals.begin(), intervals.end(), before);
    return true;
}

Result<void> SyntaxHighlighter::highlight_text_stream(std::string_view text,
    const std::function<StreamControl(const HighlightSpan&)>& on_span,
    const std::function<StreamControl(std::uint64_t)>& on_source_end)
{
    LayersRelease release { *state_, split_ };
    if (!TRY(find_highlights(text)))
        return {};
    if (walk_highlights(state_->intervals, static_cast<std::uint32_t>(text.size()), on_span, on_source_end))
        state_->intervals.clear();
    return {};
}

Result<std::vector<HighlightSpan>> SyntaxHighlighter::highlight_text(std::string_view text)
{
    std::vector<HighlightSpan> spans;
    TRY(highlight_text_stream(
        text,
        [&](const HighlightSpan& span) {
            spans.push_back(span);
            return StreamControl::Continue;
        },
        [](std::uint64_t) { return StreamControl::Continue; }));
    return spans;
}

Result<std::vector<std::vector<HighlightSpan>>> highlight_text_to_line_spans(
    SyntaxHighlighter& highlighter, std::string_view text)
{
    auto bounds = compute_line_bounds(text);
    std::vector<std::vector<HighlightSpan>> lines(bounds.size());
    auto& state = *highlighter.state_;
    LayersRelease release { state, highlighter.split_ };
    if (!TRY(highlighter.find_highlights(text)))
        return lines;
    // Each line's list is allocated once: one walk counts the lines every span touches,
    // a second one cuts the spans into them.
    const auto text_end = static_cast<std::uint32_t>(text.size());
    auto no_stop = [](std::uint64_t) { return StreamControl::Continue; };
    std::vector<std::uint32_t> counts(bounds.size());
    std::size_t line = 0;
    walk_highlights(
        state.intervals, text_end,
        [&](const HighlightSpan& span) {
            while (line + 1 < bounds.size() && bounds[line + 1].start <= span.start)
                ++line;
            for (auto touched = line; touched < bounds.size() && (touched == line || bounds[touched].start < span.end);
                 ++touched)
                ++counts[touched];
            return StreamControl::Continue;
        },
        no_stop);
    for (std::size_t i = 0; i < lines.size(); ++i)
        lines[i].reserve(counts[i]);
    line = 0;
    walk_highlights(
        state.intervals, text_end,
        [&](const HighlightSpan& span) {
            cut_ordered_span_into_lines(span, line, bounds, lines);
            return StreamControl::Continue;
        },
        no_stop);
    state.intervals.clear();
    return lines;
}

} // namespace syntax
