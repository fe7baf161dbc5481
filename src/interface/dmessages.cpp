// The exported message state record: one zero-filled instance at a fixed byte layout.
#include <cstddef>

#include "velquin2.h"

extern "C" {
// The one definition of the record, given C linkage so the host finds it by its plain name; as a
// namespace-scope object it starts zero-initialised.
VQ2_API VQ2_DMESSAGES DMESSAGES;
}

// The host reads this record by byte offset, so any change of a field's type, order or padding
// must fail to compile here rather than shift data silently.
static_assert(sizeof(VQ2_DMESSAGES) == 70200);
static_assert(offsetof(VQ2_DMESSAGES, msgLogUnit) == 0);
static_assert(offsetof(VQ2_DMESSAGES, msgLine) == 4);
// The lines sit 10000 bytes apart (4 + 10000 = 10004), so each msgLine entry is 10000 bytes and
// the four end at 40004, where msgPrefix begins.
static_assert(offsetof(VQ2_DMESSAGES, msgLine[1]) == 10004);
static_assert(offsetof(VQ2_DMESSAGES, msgLine[2]) == 20004);
static_assert(offsetof(VQ2_DMESSAGES, msgLine[3]) == 30004);
static_assert(offsetof(VQ2_DMESSAGES, msgPrefix) == 40004);
// reserved1 fills the 4 bytes from 40012 to 40016 so that msgBoxWidth starts on an 8-byte
// boundary.
static_assert(offsetof(VQ2_DMESSAGES, reserved1) == 40012);
static_assert(offsetof(VQ2_DMESSAGES, msgBoxWidth) == 40016);
static_assert(offsetof(VQ2_DMESSAGES, msgTextHeight) == 40024);
static_assert(offsetof(VQ2_DMESSAGES, msgErrorCount) == 40032);
static_assert(offsetof(VQ2_DMESSAGES, msgWarningCount) == 40036);
static_assert(offsetof(VQ2_DMESSAGES, msgCheckCount) == 40040);
static_assert(offsetof(VQ2_DMESSAGES, msgErrorCountXY) == 40044);
static_assert(offsetof(VQ2_DMESSAGES, msgWarningCountXY) == 40048);
static_assert(offsetof(VQ2_DMESSAGES, msgCheckCountXY) == 40052);
static_assert(offsetof(VQ2_DMESSAGES, msgNumber) == 40056);
static_assert(offsetof(VQ2_DMESSAGES, msgSeverity) == 40060);
// The three detail texts are 10000 bytes each, like the lines, ending at 70064 where msgCsvUnit
// starts.
static_assert(offsetof(VQ2_DMESSAGES, msgDetail1) == 40064);
static_assert(offsetof(VQ2_DMESSAGES, msgDetail2) == 50064);
static_assert(offsetof(VQ2_DMESSAGES, msgDetail3) == 60064);
static_assert(offsetof(VQ2_DMESSAGES, msgCsvUnit) == 70064);
// reserved2 spans 70068 to 70072, putting msgX on an 8-byte boundary.
static_assert(offsetof(VQ2_DMESSAGES, reserved2) == 70068);
static_assert(offsetof(VQ2_DMESSAGES, msgX) == 70072);
static_assert(offsetof(VQ2_DMESSAGES, msgY) == 70080);
static_assert(offsetof(VQ2_DMESSAGES, msgOneLine) == 70088);
static_assert(offsetof(VQ2_DMESSAGES, msgLayerID) == 70092);
static_assert(offsetof(VQ2_DMESSAGES, msgCheckLayerID) == 70096);
static_assert(offsetof(VQ2_DMESSAGES, msgUnused) == 70100);
static_assert(offsetof(VQ2_DMESSAGES, msgWikiLink) == 70104);
static_assert(offsetof(VQ2_DMESSAGES, msgX0) == 70168);
static_assert(offsetof(VQ2_DMESSAGES, msgY0) == 70176);
static_assert(offsetof(VQ2_DMESSAGES, msgDY) == 70184);
static_assert(offsetof(VQ2_DMESSAGES, msgNoXYCount) == 70192);
// The last field takes the final 4 bytes, 70196 to 70200, matching the total size checked above.
static_assert(offsetof(VQ2_DMESSAGES, msgEqualsRequired) == 70196);
