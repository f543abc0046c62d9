#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <type_traits>
#include <utility>

// A callback bound to an object, taking one value (`AValue`). It is unset when made with no
// object or no function. Once its object is destroyed, calling it does nothing: a window that
// closed while a query worker still delivers rows is never called back.
// Call it only on the thread its object lives on (the worker calls it on the user-interface
// thread).
class TSyncSQLValResult {
public:
    using Function = std::function<void(const QVariant &AValue)>;

    TSyncSQLValResult() = default;
    TSyncSQLValResult(QObject *object, Function function)
        : object_(object), function_(object ? std::move(function) : Function())
    {
    }
    // A member function of a QObject-derived class, e.g. {this, &TMyForm::RowArrived}.
    template <class T>
    TSyncSQLValResult(T *object, void (T::*method)(const QVariant &))
        : TSyncSQLValResult(object, method ? Function([object, method](const QVariant &v) { (object->*method)(v); })
                                           : Function())
    {
        static_assert(std::is_base_of_v<QObject, T>, "the callback's object must be a QObject");
    }

    // True when an object and a function were given (even if the object is gone since).
    bool IsSet() const { return bool(function_); }
    explicit operator bool() const { return IsSet(); }
    // The object, or null once it is destroyed.
    QObject *Object() const { return object_.data(); }

    // Calls the function unless it is unset or its object is gone; exceptions pass through.
    void operator()(const QVariant &AValue) const
    {
        if (function_ && !object_.isNull())
            function_(AValue);
    }

private:
    QPointer<QObject> object_;
    Function function_;
};
