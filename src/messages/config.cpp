/*
 * Each accessor binds a function-local static reference on its first call; C++ runs that
 * initialisation exactly once, even when threads race, so every later call returns the same
 * string.
 */
#include "messages/config.h"
#include "platform/lasting.h"

namespace vq2::messages {

std::string& supportAddress() {
  static std::string& text = lasting<std::string>("support@velquin2.org");
  return text;
}

std::string& wikiBaseAddress() {
  static std::string& text = lasting<std::string>("https://wiki.velquin2.org/");
  return text;
}

}  // namespace vq2::messages
