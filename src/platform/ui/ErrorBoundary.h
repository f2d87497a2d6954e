#pragma once

#include <exception>
#include <functional>
#include <type_traits>

namespace qelta::ui {

// Where exceptions that no screen handled end up. Qt cannot carry an exception through its
// event loop, so every slot and event handler of the library runs inside guarded(), which
// hands what escapes to the installed handler (the error dialog). The silent Abort never
// reaches the handler.
using UnhandledHandler = std::function<void(std::exception_ptr)>;

void setUnhandledHandler(UnhandledHandler handler);
void handleUnhandled(std::exception_ptr error);

// How many guarded handlers have failed on this thread so far, the silent Abort included. Code
// that sets off handlers it does not call itself (taking the focus away runs a field's leave
// check) tells by the count whether one of them refused.
unsigned long failedHandlers();

template <typename F> void guarded(F&& f) noexcept {
    try {
        f();
    } catch (...) {
        handleUnhandled(std::current_exception());
    }
}

// Wraps a slot so that it runs guarded; a slot that takes no arguments ignores the signal's.
template <typename F> auto guard(F f) {
    return [f = std::move(f)](auto&&... args) {
        guarded([&] {
            if constexpr (std::is_invocable_v<F&, decltype(args)...>)
                f(std::forward<decltype(args)>(args)...);
            else
                f();
        });
    };
}

} // namespace qelta::ui
