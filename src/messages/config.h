// Addresses shown in the library's messages. Each is made at its first use and kept until the
// library is unloaded (lasting): a host may call the library from its own static initialisers,
// which can run before the library's, and from its exit-time code while the process ends.
#pragma once

#include <string>

namespace vq2::messages {

// Ends the requests to contact support ("... please contact" followed by it).
std::string& supportAddress();

// Documentation base address; a message link is this, then the message page.
std::string& wikiBaseAddress();

}  // namespace vq2::messages
