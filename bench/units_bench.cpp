// The file units as a host calls them: the shared library through its public header only,
// against the same work done with plain POSIX calls in the same run.
//
//   units_bench [--reps N] [--scale D] [append] [messages] [reopen] [create]
//               (no part named: all four; 5 timed runs of each; D divides every size)
//
// append:   an "A " unit gets 500,000 DLINE calls (1,000,000 lines: an empty line and 80
//           underscores, written out at each call); peer: open(O_WRONLY|O_APPEND) once and one
//           write() of the same 82 bytes per call.
// messages: 200,000 DMESSAGE warnings to an "A " log and an "A " messages CSV file (argument
//           -1: the log, not the console); peer: per message one write() of the same text to
//           each of two O_APPEND files.
// reopen:   20,000 cycles of OPENFREE "O " on an existing file, one DLINE, CLOSER, over folders
//           of 1,000 files; peer: open(O_WRONLY|O_TRUNC), write() of the DLINE's bytes, close,
//           on files of its own in the same layout.
// create:   16,000 new outputs (OPENFREE "O " and CLOSER) in one growing folder, and 16,000
//           spread over 16 folders of 1,000 (the folders emptied before each run); peer:
//           open(O_CREAT|O_WRONLY|O_TRUNC) and close of the same names.
//
// Every run of the library starts from INITUNITS (all dynamic slots free) with the open and
// close notes off (echoScreen, echoLog) and promptOnExit false. DLINE also writes its two lines
// to the console: standard output goes to /dev/null while the benchmark runs, and the report
// to the standard output it was given. The runs of a part alternate between the library and
// its peer; a first, untimed run of each counts its system calls with the counting shim of the
// tests (tests/support/syscall_count.h), whose definitions this program exports so that the
// library's calls reach them. Times: the median of the runs, with min and max. The benchmark
// fails when the library's files differ from the peer's.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "support/syscall_count.h"
#include "velquin2.h"

namespace {

namespace fs = std::filesystem;
using vq2::test::Call;
using vq2::test::kCallKinds;
using vq2::test::SyscallCounter;

FILE* g_report = stdout;  // the standard output the program was given
bool g_failed = false;

const std::string kRule(80, '_');
const std::string kDline = "\n" + kRule + "\n";  // what one DLINE writes to a unit

// ---- The library, as a host calls it ----------------------------------------------------

void set_logical(std::string_view name, bool value) {
  const int32_t v = value ? -1 : 0;
  VQ2SETLOGICAL(name.data(), &v, name.size());
}

// All dynamic slots free, no notes, no prompt at the end.
void reset_units() {
  const int32_t first = 9;
  INITUNITS(&first);
  set_logical("echoScreen", false);
  set_logical("echoLog", false);
  set_logical("promptOnExit", false);
}

int32_t open_free(std::string_view kind, const std::string& name) {
  int32_t unit = 0;
  const int32_t recordLength = 4;
  OPENFREE(&unit, kind.data(), name.data(), &recordLength, kind.size(), name.size());
  if (unit < 1) {
    std::fprintf(stderr, "OPENFREE %s failed\n", name.c_str());
    std::exit(1);
  }
  return unit;
}

// ---- POSIX ------------------------------------------------------------------------------

int open_or_end(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
  return fd;
}

void write_or_end(int fd, std::string_view bytes) {
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    std::perror("write");
    std::exit(1);
  }
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether the library's file holds the same bytes as the peer's; reports it when not.
bool expect_same_file(const std::string& library, const std::string& peer) {
  if (read_file(library) == read_file(peer)) return true;
  std::fprintf(g_report, "  FAILED: %s differs from the peer's %s\n", library.c_str(),
               peer.c_str());
  g_failed = true;
  return false;
}

// ---- Timing and counting ----------------------------------------------------------------

// One side of a comparison: prepare (untimed) and work (timed) make one run of ops operations.
// entries: the library's routines that one run calls, with their numbers of calls.
struct Side {
  Side(std::string l, std::function<void()> p, std::function<void()> w, std::string e = "")
      : label(std::move(l)), prepare(std::move(p)), work(std::move(w)), entries(std::move(e)) {}
  std::string label;
  std::function<void()> prepare;
  std::function<void()> work;
  std::string entries;
  std::vector<double> ms;                  // the timed runs
  std::array<double, kCallKinds> calls{};  // system calls per operation, by name
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string per_op(double v) {
  char text[32];
  std::snprintf(text, sizeof text, v >= 100 ? "%.0f" : "%.2f", v);
  return text;
}

// "total (name n, name n ...)": the calls made about once per operation or more often by name,
// the rare ones (the open of an appended file, made once in a run) together as "others".
std::string per_op_calls(const Side& s) {
  double total = 0, rare = 0;
  std::string by_name;
  for (std::size_t i = 0; i < kCallKinds; ++i) {
    total += s.calls[i];
    if (s.calls[i] < 0.005) {
      rare += s.calls[i];
      continue;
    }
    if (!by_name.empty()) by_name += ", ";
    (by_name += vq2::test::call_name(static_cast<Call>(i))) += ' ' + per_op(s.calls[i]);
  }
  if (rare > 0) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1g", rare);
    (by_name += by_name.empty() ? "" : ", ") += std::string("others ") + text;
  }
  return per_op(total) + " (" + by_name + ")";
}

// A counted run of each side, then reps timed runs, the sides taking turns; prints each
// side's times, the time per operation and the system calls per operation.
void measure(std::vector<Side>& sides, long ops, std::string_view op, int reps) {
  for (Side& s : sides) {
    s.prepare();
    SyscallCounter counter;
    s.work();
    counter.stop();
    for (std::size_t i = 0; i < kCallKinds; ++i)
      s.calls[i] = static_cast<double>(counter.count(static_cast<Call>(i))) / ops;
  }
  for (int r = 0; r < reps; ++r) {
    for (Side& s : sides) {
      s.prepare();
      const auto t0 = std::chrono::steady_clock::now();
      s.work();
      const auto t1 = std::chrono::steady_clock::now();
      s.ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
  }
  std::fprintf(g_report, "  %-24s %10s %9s %9s %10s   system calls per %.*s\n", "", "median ms",
               "min", "max", "us per op", static_cast<int>(op.size()), op.data());
  for (const Side& s : sides) {
    const double m = median(s.ms);
    std::fprintf(g_report, "  %-24s %10.1f %9.1f %9.1f %10.3f   %s\n", s.label.c_str(), m,
                 *std::min_element(s.ms.begin(), s.ms.end()),
                 *std::max_element(s.ms.begin(), s.ms.end()), m * 1e3 / ops,
                 per_op_calls(s).c_str());
  }
  for (const Side& s : sides)
    if (!s.entries.empty())
      std::fprintf(g_report, "  %s calls per run: %s\n", s.label.c_str(), s.entries.c_str());
  std::fflush(g_report);
}

// The ratio of the medians of two sides, with its range over the runs (run r against run r).
void print_ratio(const Side& a, const Side& b) {
  double lo = 1e300, hi = 0;
  for (std::size_t r = 0; r < a.ms.size(); ++r) {
    lo = std::min(lo, a.ms[r] / b.ms[r]);
    hi = std::max(hi, a.ms[r] / b.ms[r]);
  }
  std::fprintf(g_report, "  ratio %s / %s: %.2f (runs %.2f to %.2f)\n", a.label.c_str(),
               b.label.c_str(), median(a.ms) / median(b.ms), lo, hi);
}

// ---- The parts ----------------------------------------------------------------------------

struct Sizes {
  long dlines = 500000;
  long messages = 200000;
  long reopens = 20000;
  long creates = 16000;
  long perFolder = 1000;  // files per folder in reopen
  int folders = 16;       // folders of create's spread layout
};

void bench_append(const fs::path& dir, const Sizes& n, int reps) {
  std::fprintf(g_report, "\nappend: %ld DLINE calls (%ld lines) to an \"A \" unit\n", n.dlines,
               2 * n.dlines);
  const std::string lib = (dir / "lib.txt").string(), peer = (dir / "peer.txt").string();
  std::vector<Side> sides = {{"library",
                              [&] {
                                fs::remove(lib);
                                reset_units();
                              },
                              [&] {
                                int32_t unit = open_free("A ", lib);
                                for (long i = 0; i < n.dlines; ++i) DLINE(&unit);
                                CLOSER(&unit);
                              },
                              "OPENFREE 1, DLINE " + std::to_string(n.dlines) + ", CLOSER 1"},
                             {"POSIX peer", [&] { fs::remove(peer); },
                              [&] {
                                const int fd = open_or_end(peer, O_WRONLY | O_APPEND | O_CREAT);
                                for (long i = 0; i < n.dlines; ++i) write_or_end(fd, kDline);
                                ::close(fd);
                              }}};
  measure(sides, n.dlines, "DLINE", reps);
  std::fprintf(g_report, "  per line: library %.3f us, POSIX peer %.3f us\n",
               median(sides[0].ms) * 1e3 / (2 * n.dlines),
               median(sides[1].ms) * 1e3 / (2 * n.dlines));
  print_ratio(sides[0], sides[1]);
  expect_same_file(lib, peer);
}

// The message of number i: a warning, so that it gets its CSV line and its link.
std::string message_text(long i) { return "WARNING 0060 - Benchmark message " + std::to_string(i); }

void bench_messages(const fs::path& dir, const Sizes& n, int reps) {
  std::fprintf(g_report,
               "\nmessages: %ld DMESSAGE warnings to an \"A \" log and messages CSV file\n",
               n.messages);
  const std::string libLog = (dir / "lib.log").string(), libCsv = (dir / "lib.csv").string();
  const std::string peerLog = (dir / "peer.log").string(), peerCsv = (dir / "peer.csv").string();
  char wiki[1000];
  VQ2GETTEXT(wiki, sizeof wiki, "wikiBaseAddress", 15);
  const std::string link = std::string(wiki, std::find(wiki, wiki + sizeof wiki, ' ')) +
                           "index.php?title=ORVANE_Message_0060";
  std::vector<Side> sides = {
      {"library",
       [&] {
         fs::remove(libLog);
         fs::remove(libCsv);
         reset_units();
       },
       [&] {
         DMESSAGES.msgLogUnit = open_free("A ", libLog);
         DMESSAGES.msgCsvUnit = open_free("A ", libCsv);
         DMESSAGECLEAR();
         const int32_t logOnly = -1;  // the log without empty lines; not the console
         for (long i = 0; i < n.messages; ++i) {
           const std::string text = message_text(i);
           std::memcpy(DMESSAGES.msgLine[0], text.data(), text.size());  // the rest is blank
           DMESSAGE(&logOnly);
         }
         CLOSER(&DMESSAGES.msgLogUnit);
         CLOSER(&DMESSAGES.msgCsvUnit);
       },
       "OPENFREE 2, DMESSAGECLEAR 1, DMESSAGE " + std::to_string(n.messages) + ", CLOSER 2"},
      {"POSIX peer",
       [&] {
         fs::remove(peerLog);
         fs::remove(peerCsv);
       },
       [&] {
         const int log = open_or_end(peerLog, O_WRONLY | O_APPEND | O_CREAT);
         const int csv = open_or_end(peerCsv, O_WRONLY | O_APPEND | O_CREAT);
         char line[512];
         for (long i = 0; i < n.messages; ++i) {
           const std::string text = message_text(i);
           int k =
               std::snprintf(line, sizeof line, "%s\nWiki Link: %s\n", text.c_str(), link.c_str());
           write_or_end(log, {line, static_cast<std::size_t>(k)});
           k = std::snprintf(
               line, sizeof line,
               " 0060, 2,      -99999.000,      -99999.000,\"%s\",\"\",\"\",\"\",\"%s\"\n",
               text.c_str(), link.c_str());
           write_or_end(csv, {line, static_cast<std::size_t>(k)});
         }
         ::close(log);
         ::close(csv);
       }}};
  measure(sides, n.messages, "message", reps);
  print_ratio(sides[0], sides[1]);
  expect_same_file(libLog, peerLog);
  expect_same_file(libCsv, peerCsv);
}

// Folders named set00, set01 ... below dir holding count file names, per per_folder.
std::vector<std::string> spread_names(const fs::path& dir, long count, long per_folder) {
  std::vector<std::string> names;
  char leaf[64];
  for (long i = 0; i < count; ++i) {
    std::snprintf(leaf, sizeof leaf, "set%02ld/out%04ld.txt", i / per_folder, i % per_folder);
    names.push_back((dir / leaf).string());
  }
  return names;
}

void bench_reopen(const fs::path& dir, const Sizes& n, int reps) {
  std::fprintf(g_report,
               "\nreopen: %ld cycles of OPENFREE \"O \" on an existing file, DLINE, CLOSER, in "
               "folders of %ld\n",
               n.reopens, n.perFolder);
  // Each side reopens files of its own, in the same layout; each file starts with other
  // content than one DLINE, so that a write or an emptying left out shows in the comparison.
  const std::vector<std::string> libNames =
      spread_names(dir / "reopen" / "lib", n.reopens, n.perFolder);
  const std::vector<std::string> peerNames =
      spread_names(dir / "reopen" / "peer", n.reopens, n.perFolder);
  std::string earlier;
  for (int i = 0; i < 6; ++i) earlier += "an earlier output\n";
  for (const auto* names : {&libNames, &peerNames}) {
    for (const std::string& name : *names) {
      fs::create_directories(fs::path(name).parent_path());
      std::ofstream(name, std::ios::binary) << earlier;
    }
  }
  std::vector<Side> sides = {
      {"library", reset_units,
       [&] {
         for (const std::string& name : libNames) {
           int32_t unit = open_free("O ", name);
           DLINE(&unit);
           CLOSER(&unit);
         }
       },
       "OPENFREE " + std::to_string(n.reopens) + ", DLINE " + std::to_string(n.reopens) +
           ", CLOSER " + std::to_string(n.reopens)},
      {"POSIX peer", [] {},
       [&] {
         for (const std::string& name : peerNames) {
           const int fd = open_or_end(name, O_WRONLY | O_TRUNC);
           write_or_end(fd, kDline);
           ::close(fd);
         }
       }}};
  measure(sides, n.reopens, "cycle", reps);
  print_ratio(sides[0], sides[1]);
  for (std::size_t i = 0; i < libNames.size(); ++i) {
    if (!expect_same_file(libNames[i], peerNames[i])) break;  // one report is enough
  }
  fs::remove_all(dir / "reopen");
}

void bench_create(const fs::path& dir, const Sizes& n, int reps) {
  const long perFolder = n.creates / n.folders;
  std::fprintf(g_report,
               "\ncreate: %ld new outputs (OPENFREE \"O \", CLOSER) in one folder, and in %d "
               "folders of %ld\n",
               n.creates, n.folders, perFolder);
  // Each side writes below a root of its own, emptied before each of its runs.
  struct Layout {
    std::string label;
    fs::path root;
    std::vector<std::string> names;
    long perFolder;
  };
  std::vector<Layout> layouts;
  const std::string spreadLabel = ", " + std::to_string(n.folders) + " folders";
  for (const std::string who : {"library", "POSIX peer"}) {
    for (const bool spread : {false, true}) {
      const fs::path root =
          dir / ((who == "library" ? "lib" : "peer") + std::string(spread ? "_spread" : "_one"));
      const long per = spread ? perFolder : n.creates;
      layouts.push_back({who + (spread ? spreadLabel : ", one folder"), root,
                         spread_names(root, n.creates, per), per});
    }
  }
  std::vector<Side> sides;
  for (const Layout& l : layouts) {
    const bool ours = l.label.starts_with("library");
    auto prepare = [&l, ours] {
      fs::remove_all(l.root);
      for (std::size_t i = 0; i < l.names.size(); i += static_cast<std::size_t>(l.perFolder))
        fs::create_directories(fs::path(l.names[i]).parent_path());
      if (ours) reset_units();
    };
    auto library = [&l] {
      for (const std::string& name : l.names) {
        int32_t unit = open_free("O ", name);
        CLOSER(&unit);
      }
    };
    auto peer = [&l] {
      for (const std::string& name : l.names)
        ::close(open_or_end(name, O_CREAT | O_WRONLY | O_TRUNC));
    };
    if (ours)
      sides.emplace_back(
          l.label, prepare, library,
          "OPENFREE " + std::to_string(n.creates) + ", CLOSER " + std::to_string(n.creates));
    else
      sides.emplace_back(l.label, prepare, peer);
  }
  measure(sides, n.creates, "open", reps);
  print_ratio(sides[0], sides[2]);
  print_ratio(sides[1], sides[3]);
  print_ratio(sides[0], sides[1]);
  print_ratio(sides[2], sides[3]);
  for (const Layout& l : layouts) fs::remove_all(l.root);
}

// The file of the library this program runs with.
std::string library_file() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&DLINE), &info) == 0 || info.dli_fname == nullptr)
    return "?";
  std::error_code ec;
  const fs::path real = fs::canonical(info.dli_fname, ec);
  return ec ? info.dli_fname : real.string();
}

}  // namespace

int main(int argc, char** argv) {
  int reps = 5;
  long scale = 1;
  std::vector<std::string_view> parts;
  for (int k = 1; k < argc; ++k) {
    const std::string_view a = argv[k];
    if ((a == "--reps" || a == "--scale") && k + 1 < argc) {
      const long v = std::max(1L, std::atol(argv[++k]));
      if (a == "--reps")
        reps = static_cast<int>(v);
      else
        scale = v;
    } else if (a == "append" || a == "messages" || a == "reopen" || a == "create") {
      parts.push_back(a);
    } else {
      std::fprintf(stderr,
                   "usage: units_bench [--reps N] [--scale D] [append] [messages] [reopen] "
                   "[create]\n");
      return 2;
    }
  }
  auto wanted = [&](std::string_view part) {
    return parts.empty() || std::find(parts.begin(), parts.end(), part) != parts.end();
  };
  Sizes n;
  n.dlines = std::max(1L, n.dlines / scale);
  n.messages = std::max(1L, n.messages / scale);
  n.reopens = std::max(1L, n.reopens / scale);
  n.creates = std::max<long>(n.folders, n.creates / scale);
  n.perFolder = std::min(n.perFolder, n.reopens);

  // The report keeps the standard output; the console of the library goes to /dev/null.
  g_report = vq2::bench::report_on_stdout();
  if (g_report == nullptr) return 1;

  std::string folder = (fs::temp_directory_path() / "vq2_units_bench_XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) return 1;
  std::fprintf(g_report, "library: %s\nsystem calls counted: %s\nfolder: %s\n%d timed runs\n",
               library_file().c_str(),
               vq2::test::shim_active() ? "yes" : "NO (the library's calls do not reach the shim)",
               folder.c_str(), reps);
  if (wanted("append")) bench_append(folder, n, reps);
  if (wanted("messages")) bench_messages(folder, n, reps);
  if (wanted("reopen")) bench_reopen(folder, n, reps);
  if (wanted("create")) bench_create(folder, n, reps);
  fs::remove_all(folder);
  std::fclose(g_report);
  return g_failed ? 1 : 0;
}
