#include "files/units.h"

#include <limits>

#include "files/exits.h"
#include "files/notes.h"
#include "messages/config.h"
#include "paths/paths.h"
#include "platform/console.h"
#include "platform/fields.h"
#include "platform/lasting.h"
#include "platform/msgbox.h"
#include "platform/unit_service.h"

namespace vq2::files {

namespace {

// m of INITUNITS before it is ever called: fixed units 2 to 9, dynamic units 10 to 1009.
constexpr int32_t kFirstBase = 9;
// Record length of the direct-access input kinds before first use.
constexpr int32_t kDirectRecordLength = 4;

constexpr FixedFileSlots initial_fixed_slots() {
  FixedFileSlots s{};
  for (int i = 0; i < kFixedSlots; ++i) {
    s.unit[i] = kFirstBase - kFixedSlots + 1 + i;
    s.name[i].fill(' ');
  }
  return s;
}

constexpr DynamicFileSlots initial_dynamic_slots() {
  DynamicFileSlots s{};
  for (int i = 0; i < kDynamicSlots; ++i) s.unit[i] = kFirstBase + 1 + i;
  return s;
}

// A fixed slot counts as open only while its file really is.
bool fixed_open(int i) {
  return fixedFileSlots.open[i] && platform::unit_is_open(fixedFileSlots.unit[i]);
}
// A dynamic slot is free when it is not in use and no file is open on its unit (one opened
// there by OPENFILE alone, or left open across INITUNITS), which OPENFREE would otherwise close.
bool dynamic_free(int i) {
  return !dynamicFileSlots.open[i] && !platform::unit_is_open(dynamicFileSlots.unit[i]);
}

bool valid_file_number(int32_t fileNumber) { return fileNumber >= 1 && fileNumber <= kFixedSlots; }

void check_opener_file_number(int32_t fileNumber) {
  if (!valid_file_number(fileNumber)) stop("Incorrect file number - OPENER");
}

struct ExtensionKind {
  std::string_view extension;
  int32_t kind;
};
constexpr ExtensionKind kExtensionKinds[] = {{".mif", 101}, {".mid", 102}, {".12da", 111}};

int32_t kind_of_extension(std::string_view extension) {
  for (const auto& e : kExtensionKinds)
    if (trimmed(extension) == e.extension) return e.kind;
  return 0;
}

// The notice for an empty name given to OPENFREE; the process then ends.
[[noreturn]] void empty_name_notice() {
  std::string text = "Empty filename specified.  Bailing out.  Please contact ";
  text.append(trimmed(messages::supportAddress()));
  text += '.';
  if (windowMode && platform::message_box(text, program_caption(), platform::BoxButtons::Ok,
                                          platform::BoxIcon::Error) != platform::BoxAnswer::None)
    end_at_once();
  platform::console::write("");
  platform::console::write(text);
  platform::console::pause("Press Enter to Close");
  end_at_once();
}

// The first character of a name's base part in slot 1: 3 when its second character is "_"
// (the first two are a prefix that derived names replace), else 1.
bool base_has_prefix() { return fixedFileSlots.name[0][1] == '_'; }

int32_t base_length() {
  return std::clamp<int32_t>(fixedFileSlots.nameLength[0], 0, static_cast<int32_t>(kNameLength));
}

}  // namespace

// ---- Settings and tables, at their values before first use ---------------------------------
// The values are constant data; each text is made on the heap at its first use and freed only
// when the library is unloaded, so that calls from a host's static initialisers and exit-time
// code find it.

bool windowMode = false;
std::string& programName() {
  static std::string& text = lasting<std::string>();
  return text;
}
std::string& simulationName() {
  static std::string& text = lasting<std::string>();
  return text;
}
int32_t logUnit = 0;
bool echoScreen = true;
bool echoLog = true;
bool verboseEcho = false;
std::string& inputDrive() {
  static std::string& text = lasting<std::string>();
  return text;
}
std::string& outputDrive() {
  static std::string& text = lasting<std::string>();
  return text;
}
bool autoCreateFolders = true;
int32_t directRecl = kDirectRecordLength;
bool promptOnExit = true;
bool skipCloseOnExit = false;
bool copyInputs = false;
std::string& copyRoot() {
  static std::string& text = lasting<std::string>();
  return text;
}
bool copyExactFile = false;
int32_t outputBlockSize = 0;
std::array<bool, kDebugFlags> debugFlag{};

constinit FixedFileSlots fixedFileSlots = initial_fixed_slots();
constinit DynamicFileSlots dynamicFileSlots = initial_dynamic_slots();

// ---- Routines --------------------------------------------------------------------------------

void INITUNITS(int32_t n) {
  // The dynamic units run up to m + 1000: a larger number would leave units beyond the
  // 32-bit range, which the file service cannot open. Refused before anything changes.
  if (n > std::numeric_limits<int32_t>::max() - kDynamicSlots)
    stop("Unit number too large - INITUNITS");
  const int32_t m = std::max(n, kFirstBase);
  for (int i = 0; i < kFixedSlots; ++i) {
    fixedFileSlots.unit[i] = m - kFixedSlots + 1 + i;
    fixedFileSlots.nameLength[i] = 0;
    fixedFileSlots.open[i] = false;
  }
  for (int i = 0; i < kDynamicSlots; ++i) {
    dynamicFileSlots.unit[i] = m + 1 + i;
    dynamicFileSlots.fileKind[i] = 0;
    dynamicFileSlots.open[i] = false;
  }
  windowMode = false;
  programName().clear();
  simulationName().clear();
  logUnit = 0;
  inputDrive().clear();
  outputDrive().clear();
  autoCreateFolders = true;
  verboseEcho = false;
  echoScreen = true;
  echoLog = true;
  directRecl = kDirectRecordLength;
  promptOnExit = true;
  skipCloseOnExit = false;
}

int32_t UNITTYPE(int32_t unit) {
  for (int i = 0; i < kDynamicSlots; ++i)
    if (dynamicFileSlots.unit[i] == unit) return dynamicFileSlots.fileKind[i];
  return 0;
}

void close_open_slots() {
  for (int i = 0; i < kFixedSlots; ++i)
    if (fixedFileSlots.open[i]) platform::close_unit_reporting(fixedFileSlots.unit[i]);
  for (int i = 0; i < kDynamicSlots; ++i)
    if (dynamicFileSlots.open[i]) platform::close_unit_reporting(dynamicFileSlots.unit[i]);
}

void CLOSEALL() {
  constexpr std::string_view kLine = "Closing all file units...";
  console_and_log(logUnit, "");
  console_and_log(logUnit, kLine);
  logUnit = 0;
  close_open_slots();
}

void OPENER(int32_t fileNumber, int32_t& unit, std::string_view kind, std::string_view description,
            int32_t mode) {
  check_opener_file_number(fileNumber);
  const int i = fileNumber - 1;
  if (fixed_open(i)) stop("File already opened - OPENER");
  if (fixedFileSlots.nameLength[i] <= 0 && mode <= 0) EXITS();
  unit = fixedFileSlots.unit[i];
  MutableText name(fixedFileSlots.name[i]);
  OPENFILE(unit, name, fixedFileSlots.nameLength[i], kind, description, mode, logUnit);
  // The open routine may have changed the name (cleaned, prompted, drive letter).
  fixedFileSlots.nameLength[i] = static_cast<int32_t>(len_trim(view(name)));
  fixedFileSlots.open[i] = unit != 0 && platform::unit_is_open(fixedFileSlots.unit[i]);
}

void OPENAS(int32_t fileNumber, int32_t& unit, std::string_view name, std::string_view kind,
            std::string_view description, int32_t mode) {
  check_opener_file_number(fileNumber);
  const int i = fileNumber - 1;
  const std::string_view stored = stripped(name);
  if (stored.size() > kNameLength) stop("File name too long - OPENAS");
  put(MutableText(fixedFileSlots.name[i]), stored);
  fixedFileSlots.nameLength[i] = static_cast<int32_t>(len_trim(stored));
  OPENER(fileNumber, unit, kind, description, mode);
}

void OPENPREFIX(int32_t fileNumber, int32_t& unit, std::string_view kind,
                std::string_view description, int32_t mode, std::string_view prefix) {
  check_opener_file_number(fileNumber);
  const int k = fileNumber - 1;
  if (fixedFileSlots.nameLength[k] <= 0) {
    // The prefix replaces the base name's own two-character prefix ("i_model.txt" gives
    // "zzmodel.txt") or stands before a base name without one ("model.txt" gives the same).
    const int32_t shift = base_has_prefix() ? 0 : 2;
    const int32_t length = base_length() + shift;
    if (length > static_cast<int32_t>(kNameLength)) stop("File name too long - OPENPREFIX");
    const auto base = fixedFileSlots.name[0];  // a copy: slot k may be slot 1
    auto& derived = fixedFileSlots.name[k];
    const std::string pre = padded(prefix, 2);
    derived[0] = pre[0];
    derived[1] = pre[1];
    for (std::size_t p = 2; p < kNameLength; ++p) derived[p] = base[p - shift];
    fixedFileSlots.nameLength[k] = length;
  }
  OPENER(fileNumber, unit, kind, description, mode);
}

void OPENBASE(int32_t& unit, std::string_view kind, std::string_view prefix,
              std::string_view extension) {
  std::string name;
  for (char c : padded(prefix, 2))
    if (c != ' ') name += c;
  const std::string_view base(fixedFileSlots.name[0].data(), kNameLength);
  const std::size_t start = base_has_prefix() ? 2 : 0;
  const std::size_t end = static_cast<std::size_t>(base_length());
  if (start < end) name.append(base.substr(start, end - start));
  for (char c : padded(extension, 4))
    if (c != ' ') name += c;
  if (name.size() > kNameLength) stop("File name too long - OPENBASE");
  OPENFREE(unit, kind, name, kDirectRecordLength);
}

void OPENFREE(int32_t& unit, std::string_view kind, std::string_view name, int32_t recordLength) {
  const std::string_view given = stripped(name);
  if (given.size() > kNameLength) stop("File name too long - OPENFREE");
  std::array<char, kNameLength> work;
  const MutableText text(work);
  put(text, given);
  if (is_blank(view(text))) empty_name_notice();
  directRecl = recordLength;
  int slot = -1;
  for (int i = 0; i < kDynamicSlots && slot < 0; ++i)
    if (dynamic_free(i)) slot = i;
  if (slot < 0) stop("No free file numbers.");
  unit = dynamicFileSlots.unit[slot];
  OPENFILE(unit, text, recordLength, kind, "  ", 0, logUnit);
  dynamicFileSlots.fileKind[slot] = kind_of_extension(paths::FILEEXT(view(text)));
  // In use unless the append failed: the host holds the unit also after an unrecognised kind.
  dynamicFileSlots.open[slot] = unit != 0;
}

void OPENIO() {
  int32_t input = 0;
  int32_t output = 0;
  OPENER(1, input, "I ", "input", 8);
  OPENER(2, output, "F ", "output", 9);
}

int CLOSER(int32_t& unit) {
  const int32_t u = unit;
  bool* mark = nullptr;
  bool dynamic = false;
  for (int i = 0; i < kFixedSlots && !mark; ++i)
    if (fixedFileSlots.unit[i] == u) mark = &fixedFileSlots.open[i];
  for (int i = 0; i < kDynamicSlots && !mark; ++i) {
    if (dynamicFileSlots.unit[i] == u) {
      mark = &dynamicFileSlots.open[i];
      dynamic = true;
    }
  }
  if (!mark) return platform::kOk;
  int status = platform::kOk;
  if (*mark && (dynamic || platform::unit_is_open(u))) {
    const std::string note = "...Closed File Unit:" + platform::format_i(u, 4);
    // The log's own close note is written while it is still open.
    const bool closing_log = u == logUnit;
    if (closing_log && (echoLog || verboseEcho)) log_text(logUnit, note);
    status = platform::close_unit(u);
    if (echoScreen || verboseEcho) platform::console::write(note);
    if (!closing_log && (echoLog || verboseEcho)) log_text(logUnit, note);
    unit = 0;
  }
  *mark = false;
  return status;
}

void CLOSER_reporting(int32_t& unit) {
  const int32_t u = unit;
  const std::string name = platform::unit_name(u);
  const uint64_t reports = platform::partial_write_reports();
  const int status = CLOSER(unit);
  // A write of the close that landed in part was reported already, in the same words.
  if (status != platform::kOk && platform::partial_write_reports() == reports)
    platform::console::write(platform::write_failure_report(u, name, status));
}

void CLEARNAME(int32_t fileNumber) {
  if (!valid_file_number(fileNumber)) return;
  fixedFileSlots.nameLength[fileNumber - 1] = 0;
  fixedFileSlots.name[fileNumber - 1].fill(' ');
}

bool NAMED(int32_t fileNumber) {
  if (!valid_file_number(fileNumber)) stop("Invalid file number - NAMED");
  return fixedFileSlots.nameLength[fileNumber - 1] > 0;
}

std::string GETNAM(int32_t fileNumber) {
  constexpr std::size_t kGetnamLength = 80;
  if (!valid_file_number(fileNumber)) stop("Invalid file number - GETNAM");
  return std::string(fixedFileSlots.name[fileNumber - 1].data(), kGetnamLength);
}

}  // namespace vq2::files
