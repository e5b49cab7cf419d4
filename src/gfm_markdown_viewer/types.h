#pragma once

// The markdown document model: plain, renderer-friendly trees of blocks and inlines.
// Every node owns its children (copies are deep), nothing points back to a parent, and
// no source positions are kept.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace gfm_markdown_viewer {

// A value held on the heap with value semantics (deep copies, compared by value), so that
// a rare, wide alternative does not widen every element of a variant. Only a moved-from
// box is empty.
template<typename T> class Boxed {
public:
    // Implicit, so that a variant holding the box is built from the plain value.
    Boxed(T value)
        : value_(std::make_unique<T>(std::move(value)))
    {
    }
    Boxed(const Boxed& other)
        : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr)
    {
    }
    Boxed(Boxed&&) noexcept = default;
    Boxed& operator=(const Boxed& other)
    {
        if (this != &other)
            value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
        return *this;
    }
    Boxed& operator=(Boxed&&) noexcept = default;
    ~Boxed() = default;

    [[nodiscard]] const T* get() const { return value_.get(); }
    [[nodiscard]] T* get() { return value_.get(); }

    bool operator==(const Boxed& other) const
    {
        return value_ && other.value_ ? *value_ == *other.value_ : value_ == other.value_;
    }

private:
    std::unique_ptr<T> value_;
};

struct Inline {
    struct Text {
        std::string text;
        bool operator==(const Text&) const = default;
    };
    // `title` is absent when the source gives none or an empty one.
    struct Link {
        std::string url;
        std::optional<std::string> title;
        std::vector<Inline> children;
        bool operator==(const Link&) const = default;
    };
    // `width`/`height` are the attribute texts as written (trimmed, absent when empty);
    // `dark_src`/`light_src` come only from raw HTML `picture` elements.
    struct Image {
        std::string src;
        std::string alt;
        std::optional<std::string> title;
        std::optional<std::string> width;
        std::optional<std::string> height;
        std::optional<std::string> dark_src;
        std::optional<std::string> light_src;
        bool operator==(const Image&) const = default;
    };
    struct Code {
        std::string text;
        bool operator==(const Code&) const = default;
    };
    struct SoftBreak {
        bool operator==(const SoftBreak&) const = default;
    };
    // A hard line break (also an HTML `br`).
    struct LineBreak {
        bool operator==(const LineBreak&) const = default;
    };
    struct Strong {
        std::vector<Inline> children;
        bool operator==(const Strong&) const = default;
    };
    struct Emphasis {
        std::vector<Inline> children;
        bool operator==(const Emphasis&) const = default;
    };
    struct Strikethrough {
        std::vector<Inline> children;
        bool operator==(const Strikethrough&) const = default;
    };

    // Links and images are boxed: a document is mostly texts and breaks, and an inline
    // is then 40 bytes instead of the 272 an image needs.
    using Node
        = std::variant<Text, Boxed<Link>, Boxed<Image>, Code, SoftBreak, LineBreak, Strong, Emphasis, Strikethrough>;
    Node node;

    template<typename Kind> [[nodiscard]] const Kind* as() const
    {
        if constexpr (std::is_same_v<Kind, Link> || std::is_same_v<Kind, Image>) {
            const auto* boxed = std::get_if<Boxed<Kind>>(&node);
            return boxed ? boxed->get() : nullptr;
        } else {
            return std::get_if<Kind>(&node);
        }
    }
    template<typename Kind> [[nodiscard]] Kind* as()
    {
        return const_cast<Kind*>(std::as_const(*this).template as<Kind>());
    }

    bool operator==(const Inline&) const = default;
};

using Inlines = std::vector<Inline>;

struct Block;

// `task`: absent for an ordinary item, false for an unchecked and true for a checked task.
// Its blocks are `count` blocks of its list's `item_blocks` from `first` (`List::blocks_of`).
struct ListItem {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::optional<bool> task;
    bool operator==(const ListItem&) const = default;
};

// A collapsible section; a details block written without a summary gets "Details".
struct Details {
    Inlines summary;
    std::vector<Block> body;
    bool open = false;
    bool operator==(const Details&) const;
};

using TableCell = Inlines;
using TableRow = std::vector<TableCell>;

struct Block {
    struct Paragraph {
        Inlines inlines;
        bool operator==(const Paragraph&) const = default;
    };
    // `level` is 1..6.
    struct Heading {
        std::uint8_t level = 1;
        Inlines inlines;
        bool operator==(const Heading&) const = default;
    };
    // A bullet list has `ordered` false and no `start`; a numbered list the first number.
    // Every item's blocks are kept in one array, item after item: a list of many one-line
    // items then costs one allocation instead of one per item.
    struct List {
        bool ordered = false;
        std::optional<std::uint64_t> start;
        std::vector<ListItem> items;
        std::vector<Block> item_blocks;

        [[nodiscard]] std::span<const Block> blocks_of(std::size_t item) const;
        [[nodiscard]] std::span<Block> blocks_of(std::size_t item);
        // Appends an item holding `blocks`.
        void add_item(std::vector<Block> blocks, std::optional<bool> task = std::nullopt);
        bool operator==(const List&) const = default;
    };
    // `language`: the first word of the fence's info string; `code` ends with a line feed.
    struct CodeBlock {
        std::optional<std::string> language;
        std::string code;
        bool operator==(const CodeBlock&) const = default;
    };
    struct BlockQuote {
        std::vector<Block> blocks;
        bool operator==(const BlockQuote&) const = default;
    };
    struct ThematicBreak {
        bool operator==(const ThematicBreak&) const = default;
    };
    // `header` is empty when the table had no header row; rows may differ in length.
    struct Table {
        TableRow header;
        std::vector<TableRow> rows;
        bool operator==(const Table&) const = default;
    };
    using Details = gfm_markdown_viewer::Details;
    // Blocks from an HTML container; `centered` asks the renderer to centre the group.
    struct Container {
        std::vector<Block> blocks;
        bool centered = false;
        bool operator==(const Container&) const = default;
    };

    // The wide kinds are boxed: a block is then 40 bytes instead of 80, which counts in a
    // list of many short items (each item holds its blocks).
    using Node = std::variant<Paragraph, Heading, Boxed<List>, Boxed<CodeBlock>, BlockQuote, ThematicBreak,
        Boxed<Table>, Boxed<Details>, Container>;
    Node node;

    template<typename Kind> [[nodiscard]] const Kind* as() const
    {
        if constexpr (
            std::is_same_v<Kind,
                List> || std::is_same_v<Kind, CodeBlock> || std::is_same_v<Kind, Table> || std::is_same_v<Kind, Details>) {
            const auto* boxed = std::get_if<Boxed<Kind>>(&node);
            return boxed ? boxed->get() : nullptr;
        } else {
            return std::get_if<Kind>(&node);
        }
    }
    template<typename Kind> [[nodiscard]] Kind* as()
    {
        return const_cast<Kind*>(std::as_const(*this).template as<Kind>());
    }

    bool operator==(const Block&) const = default;
};

using Blocks = std::vector<Block>;

// A parsed document: immutable and shared between caches, pages and estimators.
using ParsedDocument = std::shared_ptr<const Blocks>;

// The text a reader sees: texts and code as written, link and emphasis children,
// image alt texts, a space per soft break and a line feed per hard break. URLs and
// titles never appear.
[[nodiscard]] std::string inline_to_plain_text(const Inlines& inlines);

// A copy in which each run of consecutive `Text` inlines is one `Text`. Nested lists
// are left as they are.
[[nodiscard]] Inlines merge_adjacent_text(Inlines inlines);

// About how many heap bytes `blocks` hold: the arrays, boxes and strings they own (by
// capacity), not the vector object itself nor the allocator's own overhead.
[[nodiscard]] std::size_t document_bytes(const Blocks& blocks);

} // namespace gfm_markdown_viewer
