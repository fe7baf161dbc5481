// Library state that outlives the host's exit-time code.
//
// A static object with a destructor is destroyed while the process ends, in the order of the
// exit handlers: a handler or static destructor of the host that runs later and calls the
// library would meet it destroyed. A Lasting object is built when the library is loaded and
// destroyed only when the library is unloaded (dlclose) or, at the end of the process, after
// every exit handler and static destructor of the host has run.
#pragma once

#include <new>
#include <utility>

namespace vq2 {

namespace detail {
// Has release(object) called when the library is unloaded, in the reverse order of the calls.
void at_unload(void (*release)(void*), void* object) noexcept;
}  // namespace detail

template <class T>
class Lasting {
 public:
  template <class... Args>
  explicit Lasting(Args&&... args) {
    ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
    detail::at_unload([](void* p) { static_cast<T*>(p)->~T(); }, storage_);
  }
  Lasting(const Lasting&) = delete;
  Lasting& operator=(const Lasting&) = delete;

  T& operator*() noexcept { return *std::launder(reinterpret_cast<T*>(storage_)); }
  T* operator->() noexcept { return &**this; }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace vq2
