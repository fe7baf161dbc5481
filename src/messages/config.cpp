#include "messages/config.h"

namespace vq2::messages {

std::string& supportAddress = *new std::string("support@velquin2.org");
std::string& wikiBaseAddress = *new std::string("https://wiki.velquin2.org/");

}  // namespace vq2::messages
