// Addresses shown in the library's messages. Both are kept until the library is unloaded
// (lasting): a host's exit-time code may call the library while the process ends.
#pragma once

#include <string>

namespace vq2::messages {

// Ends the requests to contact support ("... please contact" followed by it).
extern std::string& supportAddress;

// Documentation base address; a message link is this, then the message page.
extern std::string& wikiBaseAddress;

}  // namespace vq2::messages
