// Library state that outlives the host's exit-time code.
//
// A static object with a destructor is destroyed while the process ends, in the order of the
// exit handlers: a handler or static destructor of the host that runs later and calls the
// library would meet it destroyed. An object made by lasting is destroyed only when the
// library is unloaded (dlclose), after its units are closed; at the end of the process it is
// left as it is, for whatever runs last. A library loaded again starts with new objects.
#pragma once

#include <utility>

namespace vq2 {

namespace detail {
// Has release(object) called when the library is unloaded, in the reverse order of the calls.
void at_unload(void (*release)(void*), void* object) noexcept;
// Releases every lasting object: the library is being unloaded (process_end.cpp).
void release_lasting() noexcept;
}  // namespace detail

// A T built from args that lasts until the library is unloaded. For static objects:
//   std::string& name = lasting<std::string>();
template <class T, class... Args>
T& lasting(Args&&... args) {
  T* object = new T(std::forward<Args>(args)...);
  detail::at_unload([](void* p) { delete static_cast<T*>(p); }, object);
  return *object;
}

}  // namespace vq2
