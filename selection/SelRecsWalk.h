#pragma once

#include <exception>
#include <functional>
#include <utility>

// Runs its action when the scope ends, however it ends: the marking component's walks over a
// dataset put back the dataset's controls and current record even when a step fails. An
// error of the action itself is passed on, unless the scope is already left by an error,
// which then stays the one the caller sees.
class SelRecsFinally {
public:
    explicit SelRecsFinally(std::function<void()> action)
        : action_(std::move(action)), uncaught_(std::uncaught_exceptions())
    {
    }
    SelRecsFinally(const SelRecsFinally &) = delete;
    SelRecsFinally &operator=(const SelRecsFinally &) = delete;
    ~SelRecsFinally() noexcept(false)
    {
        const bool unwinding = std::uncaught_exceptions() > uncaught_;
        try {
            action_();
        } catch (...) {
            if (!unwinding)
                throw;
        }
    }

private:
    std::function<void()> action_;
    int uncaught_;
};
