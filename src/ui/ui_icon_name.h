#pragma once

// The program's own interface icons, beside the widget kit's icon set. Each is an
// outline drawing stroked in the current colour, so icon elements can tint it.

#include <string_view>

namespace ui::icons {

enum class UiIconName {
    GitBranch,
    GitMerge,
    GitCommitVertical,
    GitCommitHorizontal,
    GitPullRequestDraft,
    GitPullRequestClosed,
    GitPullRequest,
    GitPullRequestArrow,
    ArrowUpFromLine,
    ArrowDownFromLine,
    MessageCircle,
    History,
    FileCode,
    EllipsisVertical,
    SquarePen,
    MessageCircleReply,
    RefreshCcw,
    Download,
    Info,
    CircleDot,
    CircleCheck,
    Check,
    CircleSlash,
    Lock,
    ScanEye,
    Eye,
    FileDiff,
    Pin,
    SquareTerminal,
    X,
    SlidersHorizontal,
};

// The icon's asset path, "icons/<file>.svg"; static storage.
std::string_view path(UiIconName name);

} // namespace ui::icons
