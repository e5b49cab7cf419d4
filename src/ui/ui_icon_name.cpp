/*
 * Maps each interface icon to the path of its embedded SVG by a plain switch. The file name is the
 * enumerator's words in lower case joined by hyphens, so MessageCircleReply gives
 * "icons/message-circle-reply.svg". The paths have to match the embedded table exactly, since the
 * asset lookup is case-sensitive and returns nothing on a mismatch.
 */
#include "ui/ui_icon_name.h"

namespace ui::icons {

std::string_view path(UiIconName name)
{
    // There is no default case, so compilers that warn about unhandled enumerators can point out
    // an icon added to the enum without a path here.
    switch (name) {
    case UiIconName::GitBranch:
        return "icons/git-branch.svg";
    case UiIconName::GitMerge:
        return "icons/git-merge.svg";
    case UiIconName::GitCommitVertical:
        return "icons/git-commit-vertical.svg";
    case UiIconName::GitCommitHorizontal:
        return "icons/git-commit-horizontal.svg";
    case UiIconName::GitPullRequestDraft:
        return "icons/git-pull-request-draft.svg";
    case UiIconName::GitPullRequestClosed:
        return "icons/git-pull-request-closed.svg";
    case UiIconName::GitPullRequest:
        return "icons/git-pull-request.svg";
    case UiIconName::GitPullRequestArrow:
        return "icons/git-pull-request-arrow.svg";
    case UiIconName::ArrowUpFromLine:
        return "icons/arrow-up-from-line.svg";
    case UiIconName::ArrowDownFromLine:
        return "icons/arrow-down-from-line.svg";
    case UiIconName::MessageCircle:
        return "icons/message-circle.svg";
    case UiIconName::History:
        return "icons/history.svg";
    case UiIconName::FileCode:
        return "icons/file-code.svg";
    case UiIconName::EllipsisVertical:
        return "icons/ellipsis-vertical.svg";
    case UiIconName::SquarePen:
        return "icons/square-pen.svg";
    case UiIconName::MessageCircleReply:
        return "icons/message-circle-reply.svg";
    case UiIconName::RefreshCcw:
        return "icons/refresh-ccw.svg";
    case UiIconName::Download:
        return "icons/download.svg";
    case UiIconName::Info:
        return "icons/info.svg";
    case UiIconName::CircleDot:
        return "icons/circle-dot.svg";
    case UiIconName::CircleCheck:
        return "icons/circle-check.svg";
    case UiIconName::Check:
        return "icons/check.svg";
    case UiIconName::CircleSlash:
        return "icons/circle-slash.svg";
    case UiIconName::Lock:
        return "icons/lock.svg";
    case UiIconName::ScanEye:
        return "icons/scan-eye.svg";
    case UiIconName::Eye:
        return "icons/eye.svg";
    case UiIconName::FileDiff:
        return "icons/file-diff.svg";
    case UiIconName::Pin:
        return "icons/pin.svg";
    case UiIconName::SquareTerminal:
        return "icons/square-terminal.svg";
    case UiIconName::X:
        return "icons/x.svg";
    case UiIconName::SlidersHorizontal:
        return "icons/sliders-horizontal.svg";
    }
    // Reached when the value is none of the enumerators, such as a cast from an integer out of
    // range. The empty view names no embedded file, so an asset lookup with it finds nothing.
    return {};
}

} // namespace ui::icons
