#pragma once
#include <QList>
#include <QObject>
#include <memory>
#include <type_traits>

// Observable value: listeners run synchronously, in registration order, and
// only when a different value is set. Shared pointers compare by identity,
// lists by identity of their storage (setting a copy of the same list is not
// a change; setting a newly built list is), everything else by value.
// Listen with QObject::connect(&notifier, &NotifierBase::changed, context, fn)
// so the listener goes away with its context object.
class NotifierBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Tells the listeners without a change of value (for values changed in
    // place, such as a field of the current song).
    void notifyListeners() { Q_EMIT changed(); }
Q_SIGNALS:
    void changed();
};

namespace notifier_detail {
template <class T> struct IsQList : std::false_type {};
template <class T> struct IsQList<QList<T>> : std::true_type {};

template <class T> bool same(const T& a, const T& b) {
    if constexpr (IsQList<T>::value) {
        return a.isSharedWith(b) || (a.isEmpty() && b.isEmpty() && a.constData() == b.constData());
    } else {
        return a == b;
    }
}
}  // namespace notifier_detail

template <class T>
class ValueNotifier : public NotifierBase {
public:
    explicit ValueNotifier(T initial = T{}, QObject* parent = nullptr)
        : NotifierBase(parent), m_value(std::move(initial)) {}
    const T& value() const { return m_value; }
    const T& operator()() const { return m_value; }
    // Returns true when the value changed (and the listeners ran).
    bool setValue(T v) {
        if (notifier_detail::same(m_value, v)) return false;
        m_value = std::move(v);
        Q_EMIT changed();
        return true;
    }

private:
    T m_value;
};
