// Exported entry points of the message routines.
#include "messages/messages.h"
#include "interface/abi.h"

using namespace vq2;

extern "C" {

VQ2_API void DMESSAGE(const int32_t* n) {
  abi::call([&] { messages::DMESSAGE(abi::value(n)); });
}
// x is read as a value, but y goes through abi::ref, so DMESSAGEXY can read y and write a new
// value back to the caller.
VQ2_API void DMESSAGEXY(const int32_t* n, const double* x, double* y) {
  abi::call([&] { messages::DMESSAGEXY(abi::value(n), abi::value(x), abi::ref(y)); });
}
// No arguments, so the lambda captures nothing.
VQ2_API void DMESSAGECLEAR(void) {
  abi::call([] { messages::DMESSAGECLEAR(); });
}
VQ2_API void DMESSAGERESETCOUNTERS(void) {
  abi::call([] { messages::DMESSAGERESETCOUNTERS(); });
}
VQ2_API void DLINE(const int32_t* unit) {
  abi::call([&] { messages::DLINE(abi::value(unit)); });
}

}  // extern "C"
