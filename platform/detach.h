#pragma once
#include <QCoro/QCoroTask>

// Starts a coroutine without waiting for it: it runs on by itself and frees
// itself when it ends. Whatever it touches after a suspension must still be
// alive then (guard QObjects with QPointer).
template <class T>
void detach(QCoro::Task<T>&& task) {
    QCoro::Task<T> dropped = std::move(task);
}
