/*
 * Collects the text of a scene's text primitives in paint order, skipping the other kinds.
 */
#include "gui/scene.h"

namespace gui {

std::vector<std::string> Scene::texts() const
{
    std::vector<std::string> result;
    for (const auto& primitive : primitives_)
        if (const auto* text = std::get_if<TextPrimitive>(&primitive.kind))
            result.push_back(text->text);
    return result;
}

} // namespace gui
