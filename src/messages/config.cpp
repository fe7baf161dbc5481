#include "messages/config.h"

namespace vq2::messages {

std::string supportAddress = "support@velquin2.org";
std::string wikiBaseAddress = "https://wiki.velquin2.org/";

}  // namespace vq2::messages
