// Per-thread scratch objects that can be made when memory is short.
//
// A thread_local object with a destructor registers that destructor with the C library the
// first time a thread touches it, and glibc ends the whole process when the registration
// cannot get its few bytes. PerThread<T>() keeps only a plain pointer thread_local: the
// object is made with new (std::bad_alloc when memory is short, as for any allocation) and
// handed to a POSIX thread key, whose first slots need no allocation, for deleting when the
// thread ends. A Tag type gives one site its own object where two sites keep the same type.
#pragma once

#include <pthread.h>

#include <memory>
#include <new>

namespace tavrix {

namespace detail {

template <class T, class Tag>
struct SPerThreadKey {
    pthread_key_t key{};
    bool made = false;
    SPerThreadKey() {
        made = ::pthread_key_create(&key, [](void* object) { delete static_cast<T*>(object); }) == 0;
    }
};

}  // namespace detail

template <class T, class Tag = T>
T& PerThread() {
    static thread_local T* t_object = nullptr;  // trivial: no destructor to register
    if (T* object = t_object) return *object;
    static const detail::SPerThreadKey<T, Tag> s_key;
    auto made = std::make_unique<T>();
    if (!s_key.made || ::pthread_setspecific(s_key.key, made.get()) != 0) throw std::bad_alloc();
    t_object = made.release();
    return *t_object;
}

}  // namespace tavrix
