// Fuzzes the file-name and folder-path routines through their exported entry points.
//
// Input: byte 0 holds the forward-slash switch (bit 0) and picks the result length; the rest
// is split at its first newline into a folder and a path. Every text goes to the library in
// a heap block of exactly its length, so a read or write past a buffer is caught by the
// sanitizers. The results must keep the relations that the routines promise.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "paths/paths.h"
#include "text/fixed.h"
#include "velquin2.h"

namespace {

using vq2::fuzz::Buffer;
using vq2::fuzz::check;

using vq2::kNameLength;
using vq2::trimmed;

using PathFn = void (*)(char*, size_t, const char*, size_t);

// The result of a one-path routine at its full length (results are at most the path length
// or the name length), and checks that the short result is its cut.
std::string result_of(PathFn fn, std::string_view path, std::size_t short_len) {
  Buffer in(path);
  const std::size_t full_len = path.size() + kNameLength + 8;
  Buffer full(full_len), part(short_len);
  fn(full.data(), full.size(), in.data(), in.size());
  fn(part.data(), part.size(), in.data(), in.size());
  const std::string f = full.str();
  check(part.str() == vq2::padded(f, short_len));
  check(in.str() == path);  // input texts are never changed
  return std::string(trimmed(f));
}

void take_apart(std::string_view path, std::size_t short_len) {
  const std::string p(trimmed(path));
  const std::string folder = result_of(FILEFOLDERPATH, path, short_len);
  const std::string name_ext = result_of(FILENAMEEXT, path, short_len);
  check(folder + name_ext == p);
  const std::string ext = result_of(FILEEXTKC, path, short_len);
  const std::string name_path = result_of(FILENAMEPATH, path, short_len);
  check(p.ends_with(ext) && p.starts_with(name_path));
  check(name_path.size() + ext.size() <= p.size() || name_path == p);
  const std::string lower_ext = result_of(FILEEXT, path, short_len);
  check(lower_ext.size() == ext.size());
  const std::string name = result_of(FILENAME, path, short_len);
  check(name_ext.starts_with(name));
  const std::string suffix = result_of(FILE___EXT, path, short_len);
  const std::string name_no = result_of(FILENAMENO_, path, short_len);
  check(suffix.size() <= kNameLength && name_no.size() <= kNameLength);
  check(result_of(FILENAMEPATHNO_, path, short_len).size() <= kNameLength);
  check(result_of(DOSPATH, path, short_len).find('/') == std::string::npos);
}

void build(std::string_view folder, std::string_view path, std::size_t short_len,
           bool forward_slash) {
  const std::string r = result_of(REMOVEDOTDOT, path, short_len);
  check(r.size() <= kNameLength);
  // An absolute path stays absolute: its drive or leading separator is kept.
  std::string w(trimmed(vq2::cut(vq2::without_leading(path), kNameLength)));
  for (char& c : w)
    if (c == '/') c = '\\';
  if (w.size() >= 2 && w[0] != '\\' && w[1] == ':') check(r.compare(0, 2, w, 0, 2) == 0);
  if (!forward_slash && !w.empty() && w[0] == '\\') check(!r.empty() && r[0] == '\\');

  Buffer fo(folder), fi(path), out(short_len);
  ADDFOLDER(out.data(), out.size(), fo.data(), fi.data(), fo.size(), fi.size());
  check(trimmed(out.str()).size() <= kNameLength);

  for (auto fn : {CLEANPATH, CORRECTSLASH}) {
    Buffer in(path), res(short_len);
    fn(res.data(), res.size(), in.data(), in.size());
  }
  Buffer in(path), drive(folder);
  CHANGEDRIVE(in.data(), drive.data(), in.size(), drive.size());
  check(in.str().substr(std::min<std::size_t>(1, path.size())) ==
        path.substr(std::min<std::size_t>(1, path.size())));

  std::string relative(path);
  const bool was_relative = vq2::paths::DRIVEFOLDER(relative);
  check(relative.size() == path.size());
  if (was_relative)
    check(relative ==
          vq2::padded(trimmed(vq2::cut(vq2::without_leading(path), kNameLength)), path.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool forward_slash = (data[0] & 1) != 0;
  const std::size_t short_len = data[0] >> 1;  // 0 to 127
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string_view folder;
  if (const std::size_t nl = text.find('\n'); nl != std::string_view::npos) {
    folder = text.substr(0, nl);
    text = text.substr(nl + 1);
  }
  vq2::paths::forwardSlashSwitch = forward_slash;
  take_apart(text, short_len);
  build(folder, text, short_len, forward_slash);
  return 0;
}
