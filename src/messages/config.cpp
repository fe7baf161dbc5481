#include "messages/config.h"
#include "platform/lasting.h"

namespace vq2::messages {

std::string& supportAddress = lasting<std::string>("support@velquin2.org");
std::string& wikiBaseAddress = lasting<std::string>("https://wiki.velquin2.org/");

}  // namespace vq2::messages
