/*
 * The class holds its value through a unique_ptr, and a null pointer is the empty state. Copying
 * clones the value onto the heap, while moving hands the pointer over and leaves the source empty,
 * unlike a moved-from std::optional, which stays set. Assigning a plain value over an existing one
 * reuses its allocation.
 */
#pragma once
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

// An optional value for a field most records leave empty: one pointer wide
// while empty (a std::optional<QString> is 32 bytes), the value on the heap
// once set. It reads and writes as std::optional does (has_value, *, ->,
// value_or, reset, comparisons, conversion to std::optional), so a record
// with many rarely set fields shrinks without its readers changing.
template <class T>
class Sparse {
    template <class U>
    struct isOptional : std::false_type {};
    template <class U>
    struct isOptional<std::optional<U>> : std::true_type {};
    // Gates the converting constructor, assignment and comparison. Sparse, nullopt and
    // std::optional arguments are turned away so that they reach their own overloads; otherwise
    // the forwarding template could beat the copy constructor for a non-const Sparse.
    template <class U>
    static constexpr bool plainValue = std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, Sparse> &&
                                       !std::is_same_v<std::decay_t<U>, std::nullopt_t> &&
                                       !isOptional<std::decay_t<U>>::value;

public:
    using value_type = T;

    Sparse() noexcept = default;
    Sparse(std::nullopt_t) noexcept {}
    Sparse(const Sparse& other) : m_value(other.m_value ? std::make_unique<T>(*other.m_value) : nullptr) {}
    Sparse(Sparse&&) noexcept = default;
    explicit Sparse(const std::optional<T>& other) : m_value(other ? std::make_unique<T>(*other) : nullptr) {}
    // The source optional stays set afterwards, holding a moved-from T.
    explicit Sparse(std::optional<T>&& other) : m_value(other ? std::make_unique<T>(std::move(*other)) : nullptr) {}
    template <class U = T, std::enable_if_t<plainValue<U>, int> = 0>
    Sparse(U&& value) : m_value(std::make_unique<T>(std::forward<U>(value))) {}

    Sparse& operator=(const Sparse& other) {
        if (this != &other) assign(other.m_value.get());
        return *this;
    }
    Sparse& operator=(Sparse&&) noexcept = default;
    Sparse& operator=(std::nullopt_t) noexcept {
        m_value.reset();
        return *this;
    }
    Sparse& operator=(const std::optional<T>& other) {
        assign(other ? &*other : nullptr);
        return *this;
    }
    Sparse& operator=(std::optional<T>&& other) {
        if (other)
            emplace(std::move(*other));
        else
            m_value.reset();
        return *this;
    }
    template <class U = T, std::enable_if_t<plainValue<U>, int> = 0>
    Sparse& operator=(U&& value) {
        emplace(std::forward<U>(value));
        return *this;
    }

    bool has_value() const noexcept { return bool(m_value); }
    explicit operator bool() const noexcept { return bool(m_value); }
    T& operator*() & { return *m_value; }
    const T& operator*() const& { return *m_value; }
    T* operator->() { return m_value.get(); }
    // A const unique_ptr still gives out a mutable T, so this overload is what keeps the value of
    // a const record read-only. Both arrows yield null when empty.
    const T* operator->() const { return m_value.get(); }
    T& value() & {
        if (!m_value) throw std::bad_optional_access();
        return *m_value;
    }
    const T& value() const& {
        if (!m_value) throw std::bad_optional_access();
        return *m_value;
    }
    // Returns a copy; the fallback is converted to T only when there is no value.
    template <class U>
    T value_or(U&& fallback) const {
        return m_value ? *m_value : static_cast<T>(std::forward<U>(fallback));
    }
    void reset() noexcept { m_value.reset(); }
    template <class... A>
    T& emplace(A&&... args) {
        // The new T is built before the old one is overwritten, so the arguments may refer to the
        // current value, and a throwing constructor leaves that value untouched.
        if (m_value)
            *m_value = T(std::forward<A>(args)...);
        else
            m_value = std::make_unique<T>(std::forward<A>(args)...);
        return *m_value;
    }
    std::optional<T> optional() const { return m_value ? std::optional<T>(*m_value) : std::nullopt; }
    operator std::optional<T>() const { return optional(); }

    friend bool operator==(const Sparse& a, const Sparse& b) {
        return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
    }
    friend bool operator==(const Sparse& a, std::nullopt_t) noexcept { return !a.has_value(); }
    friend bool operator==(const Sparse& a, const std::optional<T>& b) {
        return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
    }
    // An empty Sparse differs from every plain value, a default-constructed one included: an empty
    // Sparse of QString is not equal to QString().
    template <class U, std::enable_if_t<plainValue<const U&>, int> = 0>
    friend bool operator==(const Sparse& a, const U& b) {
        return a.has_value() && *a == b;
    }

private:
    // A null source clears the value, which is how copying from an empty Sparse or optional
    // empties this one.
    void assign(const T* from) {
        if (!from)
            m_value.reset();
        else if (m_value)
            *m_value = *from;
        else
            m_value = std::make_unique<T>(*from);
    }
    std::unique_ptr<T> m_value;
};
