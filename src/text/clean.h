// Text cleaning and comparison. Inputs are whole declared texts; results are built texts
// that the caller cuts or pads to its own length.
#pragma once

#include <string>
#include <string_view>

namespace vq2::text {

std::string TRIMF(std::string_view s);       // left-adjusted
std::string UPPERCASE(std::string_view s);   // ASCII letters to upper case
std::string LOWERCASE(std::string_view s);   // ASCII letters to lower case
std::string REMOVETABS(std::string_view s);  // without tab characters
std::string REMOVESPACES(std::string_view s);
std::string REMOVEQUOTES(std::string_view s);
// Only the first character of replacement is used; NUL (or an empty text) drops.
std::string ALPHANUMERICONLY(std::string_view s, char replacement);
std::string ALPHANUMERICONLY(std::string_view s, std::string_view replacement);
std::string CLEANATTRIBUTENAME(std::string_view s);
std::string DOUBLEQUOTE(std::string_view s);
std::string SPACETOUNDERSCORE(std::string_view s);
// result_length: the length the caller will cut the result to (REPLACEALL works in it).
std::string REPLACE(std::string_view line, std::string_view find, std::string_view replacement);
std::string REPLACEALL(std::string_view line, std::string_view find, std::string_view replacement,
                       std::size_t result_length);
bool ASAME(std::string_view a, std::string_view b);
bool ASAMECS(std::string_view a, std::string_view b);

}  // namespace vq2::text
