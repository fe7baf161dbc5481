// Issuing numbered messages from the exported message record DMESSAGES.
#pragma once

#include <cstdint>
#include <string_view>

#include "velquin2.h"

namespace vq2::messages {

// Issues the composed message with n blank lines before it (see the blank-line rules).
void DMESSAGE(int32_t n);
// Issues the message at (x, y); y receives the placed y of a non-located message (one less
// than 1.0 from the column's origin, or at a position that is not finite).
void DMESSAGEXY(int32_t n, double x, double& y);
void DMESSAGECLEAR();
void DMESSAGERESETCOUNTERS();
void DLINE(int32_t unit);

// Producer helpers: write a text member of the record, cut or blank-padded to its size.
void set_line(int index, std::string_view text);    // msgLine(index), index 1 to 4
void set_detail(int index, std::string_view text);  // msgDetail1 to msgDetail3

// Re-reads the lines of a messages CSV file on the unit (open for reading, at its first
// message line) and issues each again without printing it, as a message without a position.
// A line that cannot be read ends the re-reading with WARNING 0300.
void readMessagesCsv(int32_t unit);

// Issues the composed message without a position (copies of the origin, one blank line),
// as the library's own producers do.
void issue_without_position();

}  // namespace vq2::messages
