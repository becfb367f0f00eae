#pragma once
// Payload<T>: an optional value held through a shared, copy-on-write pointer. Copying is a
// reference count, so a board with large cards copies cheaply (undo, transactions, snapshots);
// writing through a non-const accessor first takes a private copy when the value is shared.
// `==` compares the values, never the pointers. The API follows std::optional, so a field can
// move from `std::optional<T>` to `Payload<T>` with its call sites unchanged.
//
// T may be incomplete where a Payload<T> is only declared, copied, moved, destroyed or tested
// for presence; reading or writing the value, and comparing, need the full type.
//
// Like any copy-on-write value, a reference obtained through a non-const accessor is valid
// until the next copy of the Payload is taken: take the reference after the copy, not before.
#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace vesk {

template <class T>
class Payload {
public:
    using value_type = T;

    Payload() noexcept = default;
    Payload(std::nullopt_t) noexcept {}
    // From a value of T (or anything that converts to one). The other types are tested first,
    // so that copying a Payload never asks whether it converts to an incomplete T.
    template <class U = T,
              std::enable_if_t<std::conjunction_v<std::negation<std::is_same<std::decay_t<U>, Payload>>,
                                                  std::negation<std::is_same<std::decay_t<U>, std::nullopt_t>>,
                                                  std::negation<std::is_same<std::decay_t<U>, std::optional<T>>>,
                                                  std::is_convertible<U&&, T>>,
                               int> = 0>
    Payload(U&& value) : p_(std::make_shared<T>(std::forward<U>(value)))
    {
    }
    Payload(const std::optional<T>& value)
    {
        if (value) p_ = std::make_shared<T>(*value);
    }
    Payload(std::optional<T>&& value)
    {
        if (value) p_ = std::make_shared<T>(std::move(*value));
    }

    Payload& operator=(std::nullopt_t) noexcept
    {
        p_.reset();
        return *this;
    }

    bool has_value() const noexcept { return p_ != nullptr; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    const T& operator*() const& noexcept { return *p_; }
    const T* operator->() const noexcept { return p_.get(); }
    T& operator*() & { return *mutablePointer(); }
    T* operator->() { return mutablePointer(); }

    const T& value() const&
    {
        if (!p_) throw std::bad_optional_access();
        return *p_;
    }
    T& value() &
    {
        if (!p_) throw std::bad_optional_access();
        return *mutablePointer();
    }

    template <class U>
    T value_or(U&& fallback) const
    {
        return p_ ? *p_ : static_cast<T>(std::forward<U>(fallback));
    }

    template <class... Args>
    T& emplace(Args&&... args)
    {
        p_ = std::make_shared<T>(std::forward<Args>(args)...);
        return *p_;
    }

    void reset() noexcept { p_.reset(); }

    // The value as a std::optional (a copy of it).
    std::optional<T> toOptional() const { return p_ ? std::optional<T>(*p_) : std::nullopt; }

    // True when both hold the very same shared value (a cheap test that implies equality).
    bool sharesWith(const Payload& other) const noexcept { return p_ == other.p_; }

    friend bool operator==(const Payload& a, const Payload& b)
    {
        if (a.p_ == b.p_) return true;
        if (!a.p_ || !b.p_) return false;
        return *a.p_ == *b.p_;
    }
    friend bool operator==(const Payload& a, std::nullopt_t) noexcept { return !a.p_; }
    friend bool operator==(const Payload& a, const T& b) { return a.p_ && *a.p_ == b; }
    friend bool operator==(const Payload& a, const std::optional<T>& b)
    {
        if (!a.p_ || !b) return !a.p_ && !b;
        return *a.p_ == *b;
    }

private:
    // The value, copied first when another Payload shares it.
    T* mutablePointer()
    {
        if (p_ && p_.use_count() > 1) p_ = std::make_shared<T>(std::as_const(*p_));
        // Pairs with the release of the last other owner, so its reads come before our writes.
        std::atomic_thread_fence(std::memory_order_acquire);
        return p_.get();
    }

    std::shared_ptr<T> p_;
};

} // namespace vesk
