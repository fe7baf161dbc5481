// The save-date check of a MapInfo .mif export against its source table.
#pragma once

#include <cstdint>
#include <string_view>

namespace vq2::files {

// Compares the modification times of the .mif file and its source table. True: go on (the
// source is not newer, or it is and errorMode is false, or its time cannot be read and
// errorMode is false). False: the source is newer in error mode; unit1 and unit2 (the
// caller's .mif and .mid units, when 1 or more) have been closed and set to 0 and the user
// has re-exported or chosen to retry: the caller opens its files and checks again.
bool CHECKSAVEDATE(std::string_view mifName, std::string_view sourceName, int32_t& unit1,
                   int32_t& unit2, bool errorMode, int32_t log);

}  // namespace vq2::files
