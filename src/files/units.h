// The file-unit module: the tables of unit numbers through which every file of the library
// and of its host is opened and closed, the module settings, and the open routine OPENFILE.
//
// Eight fixed slots (file numbers 1 to 8) each remember a file name; slot 1 holds the base
// name that OPENPREFIX and OPENBASE derive other names from; a fixed slot counts as open only
// while its file really is, so OPENER opens it again after CLOSEALL. 1000 dynamic slots are
// handed out in order by OPENFREE; a dynamic slot is in use from OPENFREE until CLOSER or
// INITUNITS, whatever became of its file (closed by CLOSEALL or by the already-open question,
// or never opened for an unrecognised kind), so that no unit a host still holds is handed
// out again; nor is the unit of a slot on which a file is open.
//
// Every table and setting holds its value before first use from the moment the library is
// loaded; INITUNITS gives the same values again.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/fixed.h"

namespace vq2::files {

inline constexpr int kFixedSlots = 8;
inline constexpr int kDynamicSlots = 1000;
inline constexpr int kDebugFlags = 26;

// ---- Settings (read and written by the host through the settings table) ------------------
// The texts are reached through accessors: each is made at its first use and kept until the
// library is unloaded (lasting), so that a host may call the library from its own static
// initialisers, which can run before the library's, and from its exit-time code.

extern bool windowMode;          // questions and notices as message boxes
std::string& programName();      // up to 100 characters, shown in boxes and captions
std::string& simulationName();   // up to 100 characters
extern int32_t logUnit;          // unit of the log file; used when 1 or more
extern bool echoScreen;          // open and close notes to the console
extern bool echoLog;             // open and close notes to the log
extern bool verboseEcho;         // notes to both, whatever the two above say
std::string& inputDrive();       // drive letter put into input names; empty: none
std::string& outputDrive();      // drive letter put into output names; empty: none
extern bool autoCreateFolders;   // a missing output folder is created without asking
extern int32_t directRecl;       // record length of "DI" and "DE"; set by OPENFREE
extern bool promptOnExit;        // EXITS waits for the user
extern bool skipCloseOnExit;     // EXITS leaves the units open
extern bool copyInputs;          // copy mode: inputs mirrored, outputs written to the mirror
std::string& copyRoot();         // root folder of the mirror
extern bool copyExactFile;       // copy only the opened input, not all files of its base name
extern int32_t outputBlockSize;  // buffer size of "O " and "F " when above 0
extern std::array<bool, kDebugFlags> debugFlag;  // letter flags A to Z

// ---- Tables (index 0 is file number or slot 1) --------------------------------------------

struct FixedFileSlots {
  std::array<int32_t, kFixedSlots> unit;
  std::array<bool, kFixedSlots> open;
  std::array<int32_t, kFixedSlots> nameLength;  // 0: the slot has no name
  std::array<std::array<char, kNameLength>, kFixedSlots> name;
};
extern FixedFileSlots fixedFileSlots;

struct DynamicFileSlots {
  std::array<int32_t, kDynamicSlots> unit;
  std::array<bool, kDynamicSlots> open;
  std::array<int32_t, kDynamicSlots> fileKind;  // 101 .mif, 102 .mid, 111 .12da, 0 other
};
extern DynamicFileSlots dynamicFileSlots;

// ---- Routines ------------------------------------------------------------------------------

// Numbers the slots from n (fixed units m-7..m, dynamic m+1..m+1000, m = max(n, 9)), marks
// them closed and resets the settings. Names already stored in the fixed slots are kept.
// An n above 2^31-1 - 1000, which would number units beyond the 32-bit range, ends the
// process with the stop text "Unit number too large - INITUNITS" and changes nothing.
void INITUNITS(int32_t n);

// The kind of file last opened on a dynamic slot's unit; 0 for any other unit.
int32_t UNITTYPE(int32_t unit);

// Closes every open slot's unit after a note on the console and the log; the log unit
// setting becomes 0.
void CLOSEALL();

// Opens fixed slot fileNumber under its stored name (prompting for one when it has none and
// mode is above 0). kind is the two-character open-kind code.
void OPENER(int32_t fileNumber, int32_t& unit, std::string_view kind, std::string_view description,
            int32_t mode);
// Stores name in fixed slot fileNumber, then OPENER. A name longer than kNameLength (without
// its leading and trailing blanks) ends the process with "File name too long - OPENAS".
void OPENAS(int32_t fileNumber, int32_t& unit, std::string_view name, std::string_view kind,
            std::string_view description, int32_t mode);
// Derives the name of a nameless fixed slot from slot 1 and a two-character prefix, then
// OPENER.
void OPENPREFIX(int32_t fileNumber, int32_t& unit, std::string_view kind,
                std::string_view description, int32_t mode, std::string_view prefix);
// Opens prefix + base name of slot 1 + extension on a dynamic slot.
void OPENBASE(int32_t& unit, std::string_view kind, std::string_view prefix,
              std::string_view extension);
// Opens the named file on the first free dynamic slot. A name longer than kNameLength
// (without its leading and trailing blanks) ends the process with "File name too long -
// OPENFREE".
void OPENFREE(int32_t& unit, std::string_view kind, std::string_view name, int32_t recordLength);
// Opens fixed slot 1 as input and slot 2 as output.
void OPENIO();

// Closes the slot with this unit when it is open (with a note) and sets unit to 0; a dynamic
// slot in use gets the note and unit 0 also when its file is closed already. Returns the
// status of the close: not kOk when the unit's last output could not be written (the unit is
// closed all the same); kOk when nothing was closed.
int CLOSER(int32_t& unit);
// CLOSER for a caller that takes no status (the host): a failure is reported on the console,
// naming the file.
void CLOSER_reporting(int32_t& unit);

void CLEARNAME(int32_t fileNumber);
bool NAMED(int32_t fileNumber);
// The name of fixed slot fileNumber, cut to 80 characters.
std::string GETNAM(int32_t fileNumber);

// The general open routine: opens the named file on unit as kind prescribes, with the name
// prompt, drive letters, the already-open question, retries, folder creation and copy mode.
// name holds the name as used on return; unit becomes 0 when an append open of an existing
// file failed. nameLength and mode are accepted and not used. No name is opened that name
// cannot hand back whole: a name longer than kNameLength, or one that copy mode would make
// longer than name, ends the process with "File name too long - OPENFILE"; a typed name
// longer than name (or than the 80-character reply) is asked for again.
void OPENFILE(int32_t& unit, MutableText name, int32_t nameLength, std::string_view kind,
              std::string_view description, int32_t mode, int32_t log);

// Closes the unit of every open fixed slot, then of every dynamic slot in use; the slots keep
// their marks and no notes are written (CLOSEALL and EXITS). Output that cannot be written is
// reported on the console, naming the file.
void close_open_slots();

}  // namespace vq2::files
