// The general open routine OPENFILE and everything around the open that an interactive run
// needs: the name prompt, drive letters, the already-open question, the retry dialogue for
// output files, folder creation and copy mode.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "files/console_routines.h"
#include "files/exits.h"
#include "files/notes.h"
#include "files/units.h"
#include "paths/paths.h"
#include "platform/console.h"
#include "platform/fields.h"
#include "platform/lasting.h"
#include "platform/msgbox.h"
#include "platform/names.h"
#include "platform/system.h"
#include "platform/unit_service.h"
#include "text/clean.h"

namespace vq2::files {

namespace {

using platform::BoxAnswer;
using platform::BoxButtons;
using platform::BoxIcon;
using platform::ByteOrder;
using platform::FileAccess;
using platform::FileForm;
using platform::FileLock;
using platform::FileStatus;

// ---- Open-kind codes -------------------------------------------------------------------------

enum class Group { Input, Output, Other };
enum class Record { None, Setting, Four };  // record length of direct access

struct KindRow {
  std::string_view code;
  Group group;
  FileStatus status;
  FileForm form;
  FileAccess access;
  ByteOrder order = ByteOrder::Little;
  Record record = Record::None;
  // Outputs that others may have open too hold the file shared, the others exclusively, so
  // that another program of the library cannot empty or overwrite it while it is written;
  // inputs and "IO" take no lock and never wait.
  FileLock lock = FileLock::None;
  bool buffered = false;    // buffered with outputBlockSize when that is above 0
  bool cutAtClose = false;  // opened without replacing: cut to the written size at close
  bool readOnly = false;
};

constexpr auto kIn = Group::Input;
constexpr auto kOut = Group::Output;
constexpr auto kOld = FileStatus::Old;
constexpr auto kNew = FileStatus::Replace;
constexpr auto kAny = FileStatus::Unknown;
constexpr auto kFmt = FileForm::Formatted;
constexpr auto kUnf = FileForm::Unformatted;
constexpr auto kBin = FileForm::Binary;
constexpr auto kSeq = FileAccess::Sequential;
constexpr auto kApp = FileAccess::Append;
constexpr auto kDir = FileAccess::Direct;
constexpr auto kBig = ByteOrder::Big;
constexpr auto kShared = FileLock::Shared;
constexpr auto kAlone = FileLock::Exclusive;

// clang-format off
constexpr KindRow kKinds[] = {
    {.code = "I ", .group = kIn, .status = kOld, .form = kFmt, .access = kSeq, .readOnly = true},
    {.code = "UI", .group = kIn, .status = kOld, .form = kUnf, .access = kSeq},
    {.code = "BI", .group = kIn, .status = kOld, .form = kBin, .access = kSeq},
    {.code = "BE", .group = kIn, .status = kOld, .form = kBin, .access = kSeq, .order = kBig},
    {.code = "DI", .group = kIn, .status = kOld, .form = kBin, .access = kDir, .record = Record::Setting},
    {.code = "DE", .group = kIn, .status = kOld, .form = kBin, .access = kDir, .order = kBig, .record = Record::Setting},
    {.code = "O ", .group = kOut, .status = kNew, .form = kFmt, .access = kSeq, .lock = kAlone, .buffered = true},
    {.code = "F ", .group = kOut, .status = kNew, .form = kFmt, .access = kSeq, .lock = kAlone, .buffered = true},
    {.code = "UO", .group = kOut, .status = kNew, .form = kUnf, .access = kSeq, .lock = kAlone},
    {.code = "BO", .group = kOut, .status = kNew, .form = kBin, .access = kSeq, .lock = kAlone},
    {.code = "BN", .group = kOut, .status = kNew, .form = kBin, .access = kSeq, .order = kBig, .lock = kAlone},
    {.code = "A ", .group = kOut, .status = kAny, .form = kFmt, .access = kApp, .lock = kShared},
    {.code = "AB", .group = kOut, .status = kAny, .form = kBin, .access = kApp, .lock = kShared},
    {.code = "S ", .group = kOut, .status = kAny, .form = kFmt, .access = kSeq, .lock = kShared, .cutAtClose = true},
    {.code = "SB", .group = kOut, .status = kAny, .form = kBin, .access = kSeq, .lock = kShared, .cutAtClose = true},
    {.code = "SE", .group = kOut, .status = kAny, .form = kBin, .access = kSeq, .order = kBig, .lock = kShared, .cutAtClose = true},
    {.code = "DX", .group = kOut, .status = kOld, .form = kBin, .access = kDir, .record = Record::Four, .lock = kAlone},
    {.code = "IO", .group = Group::Other, .status = kAny, .form = kFmt, .access = kSeq, .cutAtClose = true},
};
// clang-format on

const KindRow* find_kind(std::string_view kind) {
  const std::string code = padded(kind, 2);
  for (const KindRow& k : kKinds)
    if (k.code == code) return &k;
  return nullptr;
}

platform::OpenOptions options_of(const KindRow& k) {
  platform::OpenOptions o;
  o.status = k.status;
  o.form = k.form;
  o.access = k.access;
  o.byteOrder = k.order;
  // An output must be writable: one that could only be opened for reading would lose what
  // is written to it, so such an open fails and goes through the retry dialogue.
  if (k.readOnly)
    o.action = platform::FileAction::Read;
  else if (k.group == Group::Output)
    o.action = platform::FileAction::ReadWrite;
  else
    o.action = platform::FileAction::Default;
  o.lock = k.lock;
  if (k.record == Record::Setting) o.recordLength = directRecl;
  if (k.record == Record::Four) o.recordLength = 4;
  if (k.buffered && outputBlockSize > 0) o.blockSize = outputBlockSize;
  o.truncateAtClose = k.cutAtClose;
  return o;
}

// ---- Texts -------------------------------------------------------------------------------------

// Texts of the lock and folder boxes are cut at this length.
constexpr std::size_t kBoxTextLength = 256;
// The console reply to the name prompt is read as this many characters; a longer name is
// asked for again rather than cut.
constexpr std::size_t kReplyLength = 80;

// A name that the caller's text could not hand back whole, or that is longer than the
// library's name length, is never opened.
constexpr std::string_view kNameTooLong = "File name too long - OPENFILE";

std::string_view name_of(MutableText name) { return trimmed(view(name)); }

BoxAnswer box(std::string_view text, BoxButtons buttons, BoxIcon icon) {
  return platform::message_box(text, run_caption(), buttons, icon);
}

// One console line, or EXITS at the end of the input.
std::string read_reply() {
  std::string reply;
  if (!platform::console::read_line(reply)) EXITS();
  return reply;
}

// ---- Name prompt -------------------------------------------------------------------------------

// Asks for the file name; name receives a new name or keeps its own. A typed name longer
// than limit characters (the caller's text) or than the reply is asked for again.
void name_prompt(MutableText name, std::string_view description, std::size_t limit) {
  if (windowMode) {
    std::string text = program_caption();
    text += " FILE and/or path";
    text += kBoxBreak;
    text.append(name_of(name));
    text += kBoxBreak;
    text += "does not exist.";
    switch (box(text, BoxButtons::RetryCancel, BoxIcon::Exclamation)) {
      case BoxAnswer::Cancel:
        EXITS();
      case BoxAnswer::None:
        break;  // no answer: the console form
      default:
        return;  // Retry: the same name again
    }
  }
  // The description counts up to its last character that is neither blank nor NUL.
  const std::size_t n = significant_length(description);
  const std::size_t fits = std::min(kReplyLength, limit);
  for (;;) {
    if (n > 0) {
      std::string text = "What is the ";
      text.append(description.substr(0, n));
      text += " file name? ";
      platform::console::write(text, false);
    } else {
      platform::console::write("");
      platform::console::write("Check file exists and press enter or enter another file name: ",
                               false);
    }
    const std::string reply = read_reply();
    const std::string_view typed = stripped(reply);
    if (typed.empty()) {
      platform::console::write("");
      platform::console::write("No file name entered.  Trying file again...");
      return;
    }
    if (typed.size() <= fits) {
      put(name, typed);
      return;
    }
    platform::console::write("");
    platform::console::write("File name too long (at most " + std::to_string(fits) +
                             " characters).  Please enter a shorter file name.");
  }
}

// ---- Already open ------------------------------------------------------------------------------

// Offers to close the file that is open on openUnit. True when it was closed; false when the
// user answered no on the console (the caller then asks for another name).
bool offer_close(MutableText name, int32_t openUnit) {
  bool close = false;
  bool asked = false;
  if (windowMode) {
    std::string text = program_caption();
    text += " file ";
    text += kBoxBreak;
    text.append(name_of(name));
    text += kBoxBreak;
    text += "is already open.  Close it?";
    switch (box(text, BoxButtons::YesNo, BoxIcon::Question)) {
      case BoxAnswer::Yes:
        close = asked = true;
        break;
      case BoxAnswer::No:
        EXITS();
      default:
        break;  // no answer: the console form
    }
  }
  if (!asked) {
    platform::console::write("");
    std::string text(name_of(name));
    text += " is already open, close it? ";
    platform::console::write(text, false);
    const std::string reply = read_reply();
    close = !reply.empty() && (reply[0] == 'Y' || reply[0] == 'y');
  }
  if (!close) return false;
  // The slot of that unit stays in use: its holder may still write to it and must not find
  // another file there.
  if (platform::close_unit(openUnit) != 0) stop("  Unable to close file.");
  return true;
}

// ---- Copy mode ---------------------------------------------------------------------------------

// Mirror files that outputs of this run opened, by their normalised full path and identity,
// made at the first open and kept for the life of the process: the copy of an input's files
// passes over them, open or closed, so that it never replaces what the run wrote. Both must
// match: a file that took over the identity of a deleted output under another name is copied.
platform::KeptFiles& run_outputs() {
  static platform::KeptFiles& outputs = lasting<platform::KeptFiles>();
  return outputs;
}

// The steps of a folder made relative ("C:\run" is "C Drive\run", "\\srv\x" is
// "URL\srv\x"), its "." steps dropped and its ".." steps resolved without ever climbing above
// the first step.
struct MirrorSteps {
  std::vector<std::string> steps;
  bool relative = false;  // neither a drive, nor a share, nor a leading separator
  bool dotDot = false;    // the folder has a ".." step
  bool climbs = false;    // a ".." step found no step left to remove
};

MirrorSteps mirror_steps(std::string_view folder) {
  MirrorSteps m;
  std::string rel = padded(cut(folder, kNameLength), kNameLength);
  m.relative = paths::DRIVEFOLDER(MutableText(rel));
  const std::string_view r = trimmed(rel);
  if (!r.empty() && (r[0] == '\\' || r[0] == '/')) m.relative = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= r.size(); ++i) {
    if (i < r.size() && r[i] != '\\' && r[i] != '/') continue;
    const std::string_view step = r.substr(start, i - start);
    start = i + 1;
    if (step.empty() || step == ".") continue;
    if (step != "..") {
      m.steps.emplace_back(step);
      continue;
    }
    m.dotDot = true;
    if (m.steps.empty())
      m.climbs = true;
    else
      m.steps.pop_back();
  }
  return m;
}

// The steps of a folder with ".." steps, resolved where the file system goes: one that comes
// back inside the working folder has the steps of the relative folder it amounts to, so that
// one file has one mirror whatever way it is named; a relative one outside it has the steps
// of its full path, mirrored whole or not at all (a cut path could name another folder's
// mirror).
MirrorSteps resolved_steps(std::string_view folder, const MirrorSteps& m) {
  const std::string work = platform::resolved_path(".");
  const std::string full = platform::resolved_path(folder);
  if (work.empty() || full.empty()) {
    // The file system cannot tell: the steps by their text, and a relative folder above the
    // working folder by its full path when there is one.
    if (!m.relative || !m.climbs) return m;
    const std::string lexical = platform::full_path(folder);
    if (lexical.size() > kNameLength) stop(kNameTooLong);
    return lexical.starts_with('/') ? mirror_steps(lexical) : m;
  }
  // The folder inside the working folder that it amounts to, if it comes back there.
  std::optional<std::string_view> inside;
  const std::string below = work == "/" ? work : work + '/';
  if (full == work)
    inside = std::string_view();
  else if (full.starts_with(below))
    inside = std::string_view(full).substr(below.size());
  if (!m.relative) {
    // A full name (a drive, or a leading separator; never a share) keeps its own steps,
    // read as they stand, unless it comes back inside the working folder.
    const std::string_view name = trimmed(folder);
    const bool share = name.size() >= 2 && (name[0] == '\\' || name[0] == '/') &&
                       (name[1] == '\\' || name[1] == '/');
    if (share || !inside) return m;
  }
  const std::string_view mirrored = inside ? *inside : std::string_view(full);
  if (mirrored.size() > kNameLength) stop(kNameTooLong);
  return mirror_steps(mirrored);
}

// The mirror of a folder below copyRoot, separators as backslashes, ending with one. A
// folder with ".." steps is resolved by the file system: one inside the working folder is
// mirrored as the relative folder it amounts to, so that "..\run\" from the folder run shares
// the mirror of "", and a relative one outside it as its full path is, so that "..\results\"
// and "results\" never share a mirror. Other folders are mirrored as they read. No folder
// leads out of the mirror.
std::string mirror_folder(std::string_view folder) {
  MirrorSteps m = mirror_steps(folder);
  if (m.dotDot) m = resolved_steps(folder, m);
  std::string mirror(trimmed(copyRoot()));
  if (!mirror.empty() && mirror.back() != '\\' && mirror.back() != '/') mirror += '\\';
  for (const std::string& step : m.steps) {
    mirror += step;
    mirror += '\\';
  }
  return paths::DOSPATH(mirror);
}

constexpr std::string_view kCopyAdvice =
    "             Check permissions and/or sufficient disk space.";

// Creates the mirror folder; ERROR 0005 and EXITS when it cannot be made. A blank mirror is
// the current folder.
void make_mirror(std::string_view mirror) {
  if (is_blank(mirror) || platform::make_folders(mirror)) return;
  platform::console::write(
      "ERROR 0005 - Could not make the folder below while making a copy of the input files.");
  platform::console::write(kCopyAdvice);
  platform::console::write(quoted(trimmed(mirror)));
  EXITS();
}

// Copy mode after an input file was opened: the file, or every file of its base name, is
// copied into the mirror of its folder.
void copy_input(MutableText name) {
  put(name, paths::DOSPATH(view(name)));
  const std::string path(name_of(name));
  std::string mirror = mirror_folder(paths::FILEFOLDERPATH(path));
  make_mirror(mirror);
  bool copied = false;
  if (copyExactFile) {
    copied = platform::copy_files(path, mirror, run_outputs());
  } else {
    std::string source = paths::FILEFOLDERPATH(path);
    const std::string base = paths::FILENAME(path);
    if (text::ASAME(paths::FILEEXT(path), ".xf")) {
      // An .xf file sits in a folder below its model files: copy it, then the model files
      // of the folder above.
      platform::copy_files(path, mirror, run_outputs());
      put(name, base);
      source += "..\\";
      mirror = mirror_folder(source);
      make_mirror(mirror);
    }
    copied = platform::copy_files(source + base + ".*", mirror, run_outputs());
  }
  if (copied) return;
  platform::console::write(
      "ERROR 0006 - Could not copy the file below while making a copy of the input files.");
  platform::console::write(kCopyAdvice);
  platform::console::write(quoted(name_of(name)) + " " + quoted(trimmed(mirror)));
  EXITS();
}

// Copy mode before an output file is opened: the name moves into the mirror of its folder,
// with its extension in lower case. A mirror name longer than limit ends the run before the
// mirror folder is made.
void redirect_output(MutableText name, std::size_t limit) {
  const std::string path(name_of(name));
  const std::string mirror = mirror_folder(paths::FILEFOLDERPATH(path));
  // Joined directly (not by ADDFOLDER), so that no name can place the file outside the
  // mirror.
  const std::string redirected = mirror + paths::FILENAME(path) + paths::FILEEXT(path);
  if (redirected.size() > limit) stop(kNameTooLong);
  make_mirror(mirror);
  put(name, redirected);
}

// ---- Output open loop --------------------------------------------------------------------------

std::string box_text(std::string s) {
  if (s.size() > kBoxTextLength) s.resize(kBoxTextLength);
  return s;
}

// The box for a file that exists but cannot be opened. False when it got no answer.
bool locked_box(MutableText name) {
  std::string text(name_of(name));
  text += kBoxBreak;
  text += kBoxBreak;
  text += "Above file is locked by another application.";
  text += kBoxBreak;
  text += kBoxBreak;
  text += "Close the file in the other application and press Retry.";
  switch (box(box_text(text), BoxButtons::RetryCancel, BoxIcon::Exclamation)) {
    case BoxAnswer::Cancel:
      end_at_once();
    case BoxAnswer::Retry:
      return true;
    default:
      return false;
  }
}

// Creates the folder, asking to retry while it cannot be made. False when a box got no
// answer. A blank folder is the current folder.
bool create_folder(std::string_view folder) {
  const std::string dos = paths::DOSPATH(folder);
  for (;;) {
    if (is_blank(dos) || platform::make_folders(dos)) return true;
    std::string text = "Could not create folder:";
    text += kBoxBreak;
    text += kBoxBreak;
    text += dos;
    text += kBoxBreak;
    text += kBoxBreak;
    text += "Check permissions and/or sufficient disk space.";
    switch (box(box_text(text), BoxButtons::RetryCancel, BoxIcon::Exclamation)) {
      case BoxAnswer::Cancel:
        end_at_once();
      case BoxAnswer::Retry:
        break;
      default:
        return false;
    }
  }
}

// The folder question for a missing output folder. True to try the open again, false when a
// box got no answer.
bool ask_create_folder(std::string_view folder) {
  for (;;) {
    std::string text(folder);
    text += kBoxBreak;
    text += kBoxBreak;
    text += "Above folder does not exist!  Create?";
    text += kBoxBreak;
    text += kBoxBreak;
    text += "Either create the folder yourself and press No,";
    text += kBoxBreak;
    text += "or press Yes to have the folder created for you.";
    switch (box(box_text(text), BoxButtons::YesNoCancel, BoxIcon::Exclamation)) {
      case BoxAnswer::Cancel:
        end_at_once();
      case BoxAnswer::No:
        return true;
      case BoxAnswer::Yes:
        break;
      default:
        return false;
    }
    std::string confirm = "Create folder below?";
    confirm += kBoxBreak;
    confirm += kBoxBreak;
    confirm.append(folder);
    confirm += kBoxBreak;
    switch (box(box_text(confirm), BoxButtons::YesNo, BoxIcon::Question)) {
      case BoxAnswer::Yes:
        return create_folder(folder);
      case BoxAnswer::No:
        continue;  // back to the first question
      default:
        return false;
    }
  }
}

// The window form of a failed output open. False when a box got no answer (the console form
// follows). The folder is created automatically once per open; when the open still fails
// after that, the file itself is the cause and the lock box is shown.
bool window_retry(MutableText name, bool existed, bool& folder_made) {
  if (existed || folder_made) return locked_box(name);
  const std::string folder(trimmed(paths::FILEFOLDERPATH(name_of(name))));
  if (autoCreateFolders) {
    folder_made = true;
    return create_folder(folder);
  }
  return ask_create_folder(folder);
}

void console_retry(MutableText name) {
  platform::console::write("");
  platform::console::write(std::string(" Can't open: ") + std::string(name_of(name)));
  platform::console::write("");
  platform::console::write(" Another application or user maybe using it,");
  platform::console::write("    or the file's folder does not exist.");
  platform::console::write(" If so, close the file or create file path.");
  pause_console();
}

std::string unit_note(int32_t unit) { return "OK.  File Unit:" + platform::format_i(unit, 4); }

// True when the file was opened; false after an append failure (unit 0).
bool open_output(int32_t& unit, MutableText name, const KindRow& kind,
                 const platform::NameInquiry& found, int32_t log) {
  const bool existed = found.exists;
  bool folder_made = false;
  for (;;) {
    // An append to an existing file that cannot be opened gives up without a retry.
    bool append_failed = kind.code == "A " && existed;
    const bool opened =
        platform::open_unit(unit, name_of(name), options_of(kind), nullptr, found.found) == 0;
    if (opened) append_failed = false;
    if (append_failed) {
      console_and_log(log, "FAILED.  No File Unit allocated.");
      unit = 0;
      return false;
    }
    if (opened) {
      echo_note(log, unit_note(unit));
      return true;
    }
    echo_note(log, "Can't Open");
    if (windowMode && window_retry(name, existed, folder_made)) continue;
    console_retry(name);
  }
}

// ---- Main sequence -----------------------------------------------------------------------------

// limit: the longest name that the caller's text takes back whole.
void open_file(int32_t& unit, MutableText name, std::string_view kindText,
               std::string_view description, int32_t log, std::size_t limit) {
  const KindRow* kind = find_kind(kindText);
  const bool input = kind && kind->group == Group::Input;
  const bool opens = kind != nullptr;
  if (is_blank(view(name))) name_prompt(name, description, limit);
  for (;;) {
    paths::CLEANPATH(name);
    // An output or "IO" open never tries a blank name: it asks for one again.
    if (opens && !input && is_blank(view(name))) {
      name_prompt(name, description, limit);
      continue;
    }
    const std::string extension = paths::FILEEXT(view(name));
    if (extension != ".log") {
      const bool input_drive = input || extension.starts_with(".xf");
      paths::CHANGEDRIVE(name, input_drive ? inputDrive() : outputDrive());
    }
    std::string trying = "Trying to open (";
    trying.append(trimmed(kindText.substr(0, 2)));  // the two characters that count
    trying += ") file ";
    trying.append(trimmed(paths::CORRECTSLASH(name)));
    trying += "...";
    echo_note(log, "");
    echo_note(log, trying, false);

    // Names that must exist may differ from the file's in letter case; an output name not
    // found as written is a new file, compared with the files open here without reading any
    // folder.
    const bool mustExist = kind && kind->status == FileStatus::Old;
    const platform::NameInquiry status =
        platform::inquire_name(name_of(name), mustExist ? platform::NameLookup::LetterCase
                                                        : platform::NameLookup::AsWritten);
    const char first = kindText.empty() ? ' ' : kindText[0];
    if (status.opened && !input && first != 'A' && first != 'S' &&
        !offer_close(name, status.unit)) {
      name_prompt(name, description, limit);
      continue;
    }

    if (input) {
      if (!status.exists) {
        console_and_log(log, "");
        console_and_log(log,
                        "CHECK 0008 - " + quoted(name_of(name)) + " cannot be found or opened.");
        name_prompt(name, description, limit);
        continue;
      }
      platform::open_unit_or_end(unit, name_of(name), options_of(*kind), status.found);
      echo_note(log, unit_note(unit));
      if (copyInputs) copy_input(name);
      return;
    }
    if (kind && kind->group == Group::Output) {
      if (copyInputs) redirect_output(name, limit);
      // Copy mode moved the name: the open looks the file up itself.
      const platform::NameInquiry found =
          copyInputs ? platform::NameInquiry{.exists = status.exists} : status;
      const bool opened = open_output(unit, name, *kind, found, log);
      if (opened && copyInputs)
        if (const auto id = platform::unit_identity(unit))
          run_outputs().insert(
              {platform::normalised(platform::posix_path(platform::unit_name(unit))), *id});
      return;
    }
    if (kind) {  // "IO"
      platform::open_unit_or_end(unit, name_of(name), options_of(*kind), status.found);
      return;
    }
    platform::console::write("  Unrecognised file type " + padded(kindText, 2) + " file " +
                             padded(view(name), 80));
    return;
  }
}

}  // namespace

void OPENFILE(int32_t& unit, MutableText name, int32_t /*nameLength*/, std::string_view kind,
              std::string_view description, int32_t /*mode*/, int32_t log) {
  // The path routines work in the library's name length: a longer name would be cut there.
  if (stripped(view(name)).size() > kNameLength) stop(kNameTooLong);
  // Worked in at least the name length of the library; every name opened is one that the
  // caller's text hands back whole.
  std::string work = padded(view(name), std::max(name.size(), kNameLength));
  open_file(unit, MutableText(work), kind, description, log, std::min(name.size(), kNameLength));
  put(name, work);
}

}  // namespace vq2::files
