// File names at the operating-system boundary: Windows-style names of the library mapped to
// POSIX paths, the letter-case search of names written on a file system that ignores case,
// and the normalised form by which names of files not yet created are compared.
#pragma once

#include <string>
#include <string_view>

namespace vq2::platform {

// Maps a Windows-style file name to a POSIX path: leading and trailing blanks are removed,
// a drive letter with its colon at the start is dropped ("C:\run\a.txt" is "/run/a.txt",
// "C:a.txt" is "a.txt"), and every "\" becomes "/" ("\\server\share" is "//server/share").
// Names without these are returned unchanged apart from the blanks.
std::string posix_path(std::string_view name);

// The POSIX path of an existing file or folder, for names written on a file system that
// ignores letter case: posix_path(name) when that exists; otherwise each component that
// does not exist is replaced by the one entry of its folder that differs from it in ASCII
// letter case alone ("ROADS.shx" finds ROADS.SHX). When a component has no such entry, or
// several, posix_path(name) is returned. Names that must exist (opens of status Old, inputs)
// are looked up this way; files are created under their names as given.
std::string existing_path(std::string_view name);

// The path made absolute against the working folder and cleaned of "." and ".." steps by
// its text; the path itself when the working folder cannot be read.
std::string normalised(const std::string& path);

// The full path of a name as the file system resolves it: made absolute against the working
// folder, its longest leading part that exists replaced by its real path (symbolic links
// followed, so that a ".." after a link goes where the file system goes), then its remaining
// steps cleaned of "." and ".." by their text; no trailing separator. resolved_path(".") is the
// real path of the working folder. Empty when the file system cannot tell (the working folder
// or a folder of the existing part cannot be read).
std::string resolved_path(std::string_view name);

// True when the two texts are equal with ASCII letter case ignored.
bool same_ignoring_case(std::string_view a, std::string_view b);

}  // namespace vq2::platform
