// File names and folder paths in the Windows style the suite uses: backslash or forward-slash
// separators, an optional drive letter ("C:"), an optional "\\server" share, "." and ".."
// steps, a name whose last "_" starts a suffix and whose last "." starts the extension.
//
// Inputs are whole declared texts (trailing blanks ignored); results are built texts that
// the caller cuts or pads. Routines that work on a copy cut it at kNameLength characters.
#pragma once

#include <string>
#include <string_view>

#include "text/fixed.h"

namespace vq2::paths {

// When true, CORRECTSLASH (and with it REMOVEDOTDOT and ADDFOLDER) turns backslashes into
// forward slashes. A host setting; false at load.
extern bool forwardSlashSwitch;

// Replaces the drive letter of "X:..." by the first character of drive, when drive is not
// blank. Nothing else of path is looked at or changed.
void CHANGEDRIVE(MutableText path, std::string_view drive);

// The path without trailing blanks, every "/" turned into "\".
std::string DOSPATH(std::string_view path);

// Rewrites an absolute path as a relative folder path in place: "c:\x" becomes
// "C Drive\x", "\\srv\x" becomes "URL\srv\x". True when the path was already relative.
bool DRIVEFOLDER(MutableText path);

// The path with doubled separators, "." and ".." steps resolved, separators as backslashes
// (then CORRECTSLASH). A ".." never climbs over a drive, a leading "\" or a "\\server\share"
// root, nor cancels a "." or ".." step; what it cannot cancel stays.
std::string REMOVEDOTDOT(std::string_view path);

// The file placed in the folder, unless the file is absolute (holds ":" or "\\").
std::string ADDFOLDER(std::string_view folder, std::string_view file);

// Taking a path apart; see the comments of each in paths.cpp.
std::string FILEEXT(std::string_view path);          // ".ext" in lower case, blank when none
std::string FILEEXTKC(std::string_view path);        // ".Ext", case kept
std::string FILE___EXT(std::string_view path);       // "_suffix" of the name, lower case
std::string FILENAME(std::string_view path);         // name without folder and extension
std::string FILENAMEEXT(std::string_view path);      // name with extension
std::string FILENAMENO_(std::string_view path);      // name without folder, extension, suffix
std::string FILENAMEPATH(std::string_view path);     // path without extension
std::string FILENAMEPATHNO_(std::string_view path);  // path without extension and suffix
std::string FILEFOLDERPATH(std::string_view path);   // folder part with its separator

// Left-adjusts path in place and collapses doubled separators of each kind, except the
// kind the path begins with a pair of. Returns the cleaned path as well.
std::string CLEANPATH(MutableText path);

// The path left-adjusted. With forwardSlashSwitch, path itself is left-adjusted and its
// backslashes (after the leading pair of a share) become forward slashes.
std::string CORRECTSLASH(MutableText path);

}  // namespace vq2::paths
