// A screen's button handler acts by the name of the tapped control: the names are tried one
// after another, exactly, and the first that matches runs its action.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace tr {

using ControlAction = std::pair<std::string_view, std::function<void()>>;

// False when no name matched.
inline bool actOnControl(const std::string& name, std::initializer_list<ControlAction> actions) {
    for (const auto& [control, action] : actions)
        if (name == control) {
            action();
            return true;
        }
    return false;
}

}  // namespace tr
