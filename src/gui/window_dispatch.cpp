// The dispatch tree and what runs along it: key contexts, key and action listeners, keystrokes.

#include "gui/window.h"

#include "gui/action.h"
#include "gui/input_handler.h"
#include "gui/keymap.h"
#include "gui/view_record.h"

namespace gui {

namespace {

using detail::ViewRecord;

} // namespace

// ---- dispatch tree ----

void Window::begin_dispatch_node(const KeyContext* context, const FocusHandle* focus, FocusRole role)
{
    DispatchNode node;
    // Nodes link to their parent by index into dispatch_nodes_, so dispatch_stack_ must already
    // hold an entry here: back() on an empty stack is undefined.
    node.parent = dispatch_stack_.back();
    if (context)
        node.context.push_back(*context);
    if (focus && *focus)
        node.focus = focus->id();
    node.role = role;
    dispatch_nodes_.push_back(std::move(node));
    // The stack holds indexes, not pointers, because a later push_back may move the nodes in
    // memory.
    dispatch_stack_.push_back(int(dispatch_nodes_.size() - 1));
}

void Window::end_dispatch_node()
{
    // The bottom entry is never popped, so back() stays valid for the next node or listener even
    // after one end call too many.
    if (dispatch_stack_.size() > 1)
        dispatch_stack_.pop_back();
}

// Compares the node about to receive a listener with the start of each open capture. If a view's
// dispatch run begins at node 5 and the top of the stack is 3, the listener lands on a node opened
// before the view, and that view is marked uncacheable.
void Window::note_listener_node()
{
    // Listeners on a node outside the view would not come back with its runs.
    for (ViewRecord* capture : captures_)
        if (dispatch_stack_.back() < capture->runs[ViewRecord::kDispatch].begin)
            capture->uncacheable = true;
}

void Window::on_key_down(std::function<void(const KeyDownEvent&, DispatchPhase, Window&, App&)> f)
{
    note_listener_node();
    // dispatch_keystroke() calls the same listener once per phase as it walks the path, so f must
    // look at its phase argument to act only once per key press.
    dispatch_nodes_[dispatch_stack_.back()].key_down.push_back(std::move(f));
}

void Window::on_key_up(std::function<void(const KeyUpEvent&, DispatchPhase, Window&, App&)> f)
{
    note_listener_node();
    dispatch_nodes_[dispatch_stack_.back()].key_up.push_back(std::move(f));
}

void Window::on_action(std::type_index type, std::function<void(const Action&, Window&, App&)> f)
{
    note_listener_node();
    // Both action phases share one list and are told apart by the stored phase, unlike key
    // listeners, which are handed the phase when called.
    dispatch_nodes_[dispatch_stack_.back()].actions.push_back({ type, DispatchPhase::Bubble, std::move(f) });
}

void Window::capture_action(std::type_index type, std::function<void(const Action&, Window&, App&)> f)
{
    note_listener_node();
    dispatch_nodes_[dispatch_stack_.back()].actions.push_back({ type, DispatchPhase::Capture, std::move(f) });
}

void Window::handle_input(const FocusHandle& focus, std::shared_ptr<InputHandler> handler)
{
    // Recorded whether or not the handle has focus now, and before the move below, which would
    // leave handler empty.
    for (ViewRecord* capture : captures_)
        capture->inputs.emplace_back(focus, handler);
    if (focus.is_focused(*this))
        input_handler_ = std::move(handler);
}

// Returns node indexes from the leaf up to the root. If node 4 has parent 1 and node 1 has parent
// 0, focus on node 4 gives {4, 1, 0}; an empty tree gives an empty path.
std::vector<int> Window::dispatch_path() const
{
    // Without a focused element on screen, keys go to the first element that joined the
    // dispatch tree (the root view's own box, which holds the outermost key context).
    int leaf = dispatch_nodes_.size() > 1 ? 1 : 0;
    if (focused_)
        for (std::size_t i = dispatch_nodes_.size(); i-- > 0;)
            if (dispatch_nodes_[i].focus == *focused_) {
                // The search runs backwards, so if two nodes carry the focused id, the one added
                // later wins.
                leaf = int(i);
                break;
            }
    std::vector<int> path;
    for (int node = leaf; node >= 0 && !dispatch_nodes_.empty(); node = dispatch_nodes_[node].parent)
        path.push_back(node);
    return path;
}

std::vector<KeyContext> Window::context_stack() const
{
    std::vector<KeyContext> stack;
    auto path = dispatch_path();
    // Walks the path in reverse to put the outermost context first.
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        for (const auto& context : dispatch_nodes_[*it].context)
            stack.push_back(context);
    return stack;
}

// ---- action and key dispatch ----

bool Window::dispatch_action_on_path(const Action& action, const std::vector<int>& path)
{
    // An action counts as handled unless its listener asks for it to go on. The first
    // take_propagate() drops a request left over from earlier code, so only this listener's own
    // answer is returned.
    auto run = [&](const DispatchNode::ActionListener& listener) {
        app_.take_propagate();
        listener.f(action, *this, app_);
        return !app_.take_propagate();
    };
    // Copy the listeners: a handler may cause a re-render that rebuilds the tree.
    auto nodes = dispatch_nodes_;
    // Capture listeners run from root to leaf, then bubble listeners from leaf to root, then the
    // global ones; the first that does not propagate ends the walk.
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        for (const auto& listener : nodes[*it].actions)
            if (listener.phase == DispatchPhase::Capture && listener.type == action.type() && run(listener))
                return true;
    for (int node : path)
        for (const auto& listener : nodes[node].actions)
            if (listener.phase == DispatchPhase::Bubble && listener.type == action.type() && run(listener))
                return true;
    for (const auto& entry : app_.global_action_listeners().snapshot(0)) {
        if (!entry->active || entry->callback.type != action.type())
            continue;
        app_.take_propagate();
        entry->callback.f(action, app_);
        if (!app_.take_propagate())
            return true;
    }
    return false;
}

bool Window::dispatch_action(const Action& action)
{
    bool handled = false;
    // The result is written through a reference, so it relies on batch() running the lambda before
    // it returns.
    app_.batch([&] { handled = dispatch_action_on_path(action, dispatch_path()); });
    return handled;
}

bool Window::dispatch_keystroke(const Keystroke& keystroke)
{
    modifiers_ = keystroke.modifiers;
    bool handled = false;
    app_.batch([&] {
        // Interceptors come ahead of the whole tree. Each return below leaves only the lambda, so
        // handled has to be set first.
        for (const auto& entry : app_.interceptors().snapshot(0))
            if (entry->active && entry->callback(keystroke, *this, app_)) {
                handled = true;
                return;
            }

        const std::vector<int> path = dispatch_path();
        const auto nodes = dispatch_nodes_;
        KeyDownEvent event { keystroke, false };
        // Key listeners work the other way round from actions: the event travels on until one of
        // them clears this flag.
        propagate_ = true;
        for (auto it = path.rbegin(); it != path.rend(); ++it)
            for (const auto& listener : nodes[*it].key_down) {
                listener(event, DispatchPhase::Capture, *this, app_);
                if (!propagate_) {
                    handled = true;
                    return;
                }
            }

        // Built from the copied nodes rather than with context_stack(), which would read the live
        // tree that a capture listener may have changed.
        std::vector<KeyContext> stack;
        for (auto it = path.rbegin(); it != path.rend(); ++it)
            for (const auto& context : nodes[*it].context)
                stack.push_back(context);
        const auto bindings = app_.keymap().matching(keystroke, stack);
        // Tries the matches in the order the keymap gave them. If the first binding's action finds
        // no listener, or all of them propagate, the next binding of the same precedence gets its
        // turn.
        auto run_bindings = [&](BindingPrecedence precedence) {
            for (const KeyBinding* binding : bindings)
                if (binding->precedence == precedence && dispatch_action_on_path(*binding->action, path))
                    return true;
            return false;
        };
        // Normal bindings beat bubbling key listeners, while Fallback bindings run only if those
        // listeners let the key through.
        if (run_bindings(BindingPrecedence::Normal)) {
            handled = true;
            return;
        }

        for (int node : path)
            for (const auto& listener : nodes[node].key_down) {
                listener(event, DispatchPhase::Bubble, *this, app_);
                if (!propagate_) {
                    handled = true;
                    return;
                }
            }

        if (run_bindings(BindingPrecedence::Fallback)) {
            handled = true;
            return;
        }

        // Text input comes last, so a key becomes text only when no interceptor, listener or
        // binding has taken it.
        if (keystroke.key_char && !keystroke.key_char->empty() && !keystroke.modifiers.blocks_text() && input_handler_
            && input_handler_->accepts_text_input()) {
            // The local shared_ptr keeps the handler alive during the call, even if the edit leads
            // to input_handler_ being replaced.
            auto handler = input_handler_;
            handler->replace_text_in_range(std::nullopt, *keystroke.key_char);
            handled = true;
        }
    });
    return handled;
}

} // namespace gui
