// Grid assignment against the bare rasterisation it is built on, in the same run on the same
// geometry and grid: what the assignment adds (reading, the frame shift, the byte grids,
// the per-section checks and console line) over the fill or the segment walk alone.
//
//   grid_assign_bench [region] [regions] [line]      (no argument: all three)
//
// region:  one catchment-like region of 99,998 vertices on 10,000 x 10,000 cells, given by
//          the caller, assigned as an integer to the cell centres; the peer is
//          grid_inside_polygon on the same shifted ring list with its grids ready.
// regions: a MapInfo layer of 10,000 small regions (about 100 cells each) on the same grid,
//          each assigned by its own call, the layer read from disk; the peer is
//          grid_inside_polygon on the same ring lists with whole-grid work grids touched
//          before, nothing read. Target: the assignment takes at most twice the peer's time.
//          Printed beside the time: the growth of the resident memory (peak over the start)
//          while the layer is assigned, and the times of two parts of the assignment alone:
//          reading the layer, and writing its console lines.
// line:    a meandering line of 100,000 vertices given by the caller on the same grid; the
//          peer is gridline_5 for every segment writing the listed cells.
//
// Times are the best of several runs; the console lines of the assignment are sent to
// /dev/null while it runs. The target array and the peer's grids hold about 600 MB.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "files/units.h"
#include "geometry/grid_fill.h"
#include "geometry/grid_line.h"
#include "gis/gis.h"
#include "gis/grid_assign.h"
#include "platform/console.h"
#include "platform/fields.h"

namespace {

using namespace vq2;

constexpr int32_t kCells = 10000;

using vq2::bench::best_ms;

// Standard output to /dev/null while the assignment prints its lines.
class Quiet {
 public:
  Quiet() {
    std::fflush(stdout);
    saved_ = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~Quiet() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }

 private:
  int saved_;
};

// A closed ring in ring-list form: the vertices, the first again, then the second.
struct Ring {
  std::vector<double> x, y;
};

Ring ring_of(const std::vector<double>& x, const std::vector<double>& y) {
  Ring r{x, y};
  r.x.push_back(x[0]);
  r.y.push_back(y[0]);
  r.x.push_back(x[1]);
  r.y.push_back(y[1]);
  return r;
}

// A catchment-like outline: a radius of a few low harmonics with smaller wiggles.
Ring smooth_ring(int nv, double cx, double cy, double radius) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(0.0, 2 * std::numbers::pi);
  const int harmonics[] = {2, 3, 5, 7, 13, 29, 61};
  const double amplitude[] = {0.14, 0.10, 0.06, 0.04, 0.02, 0.008, 0.003};
  double phase[7];
  for (double& p : phase) p = u(rng);
  std::vector<double> x, y;
  for (int k = 0; k < nv; ++k) {
    const double t = 2 * std::numbers::pi * k / nv;
    double r = 0.7;
    for (int h = 0; h < 7; ++h) r += amplitude[h] * std::sin(harmonics[h] * t + phase[h]);
    x.push_back(cx + radius * r * std::cos(t));
    y.push_back(cy + radius * r * std::sin(t));
  }
  return ring_of(x, y);
}

gis::gisGridFrame frame() {
  return {kCells, kCells, 0, 0, 1.0, 1.0, 0.0, 0.0, 0.0, kCells, kCells};
}

// The peer's fill of cell centres: the ring shifted by half a cell, into the given grids.
struct Peer {
  uint8_t* mark;
  uint8_t* count;
  std::vector<double> x, y;
  int64_t fill(const Ring& r, std::vector<int32_t>& target, int32_t value) {
    const std::size_t n = r.x.size();
    x.resize(n);
    y.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
      x[k] = r.x[k] + 0.5;
      y[k] = r.y[k] + 0.5;
    }
    const int32_t pend = static_cast<int32_t>(n) - 1;
    int32_t jmin, imin, jmax, imax, inside;
    geometry::grid_inside_polygon(mark, count, target.data(), nullptr, kCells, kCells, 1.0, 1.0, 0,
                                  0, true, true, true, true, value, false, jmin, imin, jmax, imax,
                                  inside, x.data(), y.data(), nullptr, static_cast<int32_t>(n),
                                  &pend, 1);
    return inside;
  }
};

// Resident memory of the process in MB: the current size or the peak (VmRSS, VmHWM).
double resident_mb(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(field))
      return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024;
  return -1;
}

// Starts a new peak of the resident memory at its current size; false when the system
// keeps no resettable peak.
bool reset_peak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

void print(std::string_view what, double ours, double peer, std::string_view peerName) {
  std::printf("%-9s assignment %9.2f ms   %-34s %9.2f ms   ratio %.2f\n", std::string(what).c_str(),
              ours, std::string(peerName).c_str(), peer, ours / peer);
}

void bench_region(std::vector<int32_t>& target, Peer& peer) {
  const Ring r = smooth_ring(99998, 5000, 5000, 6000);
  gis::gisO_ o{};
  gis::gisClearObject(o);
  o.isRegion = true;
  o.ir[0] = static_cast<int32_t>(r.x.size()) - 1;
  gis::GridTargets t{};
  t.gridCellInt = target;
  int32_t count = 0;
  gis::GridWindow w{};
  const auto n = static_cast<int32_t>(r.x.size());
  const double ours = best_ms(3, [&] {
    Quiet q;
    gis::gisAssignObjectsToGrid(0, o, frame(), {.gridUseInteger = true}, t, false, false, r.x, r.y,
                                n, count, w, {});
  });
  int64_t inside = 0;
  const double bare = best_ms(3, [&] { inside = peer.fill(r, target, 0); });
  print("region", ours, bare, "grid_inside_polygon");
  std::printf("          %lld cells inside (assignment %d)\n", static_cast<long long>(inside),
              count);
}

void bench_regions(std::vector<int32_t>& target, Peer& peer) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> centre(10.0, kCells - 10.0);
  std::vector<Ring> rings;
  std::string mif = "Version 300\nColumns 1\n  VALUE Integer\nData\n\n", mid;
  char line[96];
  for (int k = 0; k < 10000; ++k) {
    const double cx = centre(rng), cy = centre(rng), h = 7.1;
    const std::vector<double> x = {cx + h, cx, cx - h, cx};
    const std::vector<double> y = {cy, cy + h, cy, cy - h};
    rings.push_back(ring_of(x, y));
    mif += "Region 1\n  5\n";
    for (int v = 0; v < 5; ++v) {
      std::snprintf(line, sizeof line, "%.17g %.17g\n", x[v % 4], y[v % 4]);
      mif += line;
    }
    mid += std::to_string(k % 100) + "\n";
  }
  const auto dir =
      std::filesystem::temp_directory_path() / ("vq2-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream((dir / "r.mif").string()) << mif;
  std::ofstream((dir / "r.mid").string()) << mid;
  gis::GridTargets t{};
  t.gridCellInt = target;
  const std::string path = (dir / "r.mif").string();
  int32_t count = 0, calls = 0;
  const auto assign = [&] {
    Quiet q;
    int32_t id = gis::gisOpenLayer(path, "", "I ", false);
    gis::gisReadHeader(id);
    calls = 0;
    while (!gis::layers[static_cast<std::size_t>(id - 1)].layerEOF) {
      gis::gisAssignLayerToGrid(id, frame(), {.gridUseInteger = true}, t, count);
      ++calls;
    }
    gis::gisCloseLayer(id);
  };
  // Parts of the assignment alone: the same objects, records and sections read, nothing
  // assigned; the same console lines written.
  std::vector<double> x(gis::kMaxVertices), y(gis::kMaxVertices);
  gis::Text<gis::kDataLine> record;
  gis::gisO_ o{};
  const auto read = [&] {
    Quiet q;
    int32_t id = gis::gisOpenLayer(path, "", "I ", false);
    gis::gisReadHeader(id);
    while (!gis::layers[static_cast<std::size_t>(id - 1)].layerEOF && gis::gisObjectType(id, o)) {
      gis::gisReadRecord(id, o, gis::text_span(record));
      int32_t n = 0;
      double refX, refY, angle, length;
      for (int32_t s = 1; s <= o.ns; ++s)
        gis::gisReadObject(id, o, x, y, gis::kMaxVertices, n, refX, refY, angle, length, true);
    }
    gis::gisCloseLayer(id);
  };
  const auto lines = [&] {
    Quiet q;
    for (int32_t k = 0; k < calls; ++k) {
      platform::console::write("...GIS REGION (     6 vertices /  1 polygons) assigned " +
                                   std::to_string(k % 100) + " to",
                               false);
      platform::console::write(platform::format_i(count, 6) + " cells");
    }
  };
  const auto fills = [&] {
    int32_t v = 0;
    for (const Ring& r : rings) peer.fill(r, target, v++ % 100);
  };
  // Rounds of all four, so that a change of the machine's load strikes them alike; the best
  // time of each.
  double ours = 1e300, warm = 1e300, reading = 1e300, console = 1e300;
  const double before = resident_mb("VmRSS:");
  const bool peak = reset_peak();
  for (int round = 0; round < 5; ++round) {
    ours = std::min(ours, best_ms(1, assign));
    warm = std::min(warm, best_ms(1, fills));
    reading = std::min(reading, best_ms(1, read));
    console = std::min(console, best_ms(1, lines));
  }
  const double grown = resident_mb("VmHWM:") - before;
  print("regions", ours, warm, "grid_inside_polygon, warm work grids");
  std::printf("          target: ratio at most 2.00: %s\n", ours / warm <= 2.0 ? "met" : "NOT met");
  if (peak)
    std::printf("          peak memory while assigning: %+.1f MB over the %.0f MB held before\n",
                grown, before);
  else
    std::printf("          peak memory while assigning: not measurable here\n");
  std::printf("          parts alone: reading the layer %.2f ms, the console lines %.2f ms\n",
              reading, console);
  std::printf("          %d calls, %.2f us per region assigned\n", calls, 1000.0 * ours / calls);
  std::filesystem::remove_all(dir);
}

void bench_line(std::vector<int32_t>& target) {
  std::mt19937_64 rng(3);
  std::normal_distribution<double> turn(0.0, 0.3);
  std::vector<double> x, y;
  double px = 5000, py = 5000, a = 0;
  for (int k = 0; k < 100000; ++k) {
    x.push_back(px);
    y.push_back(py);
    a += turn(rng);
    px = std::clamp(px + 3.0 * std::cos(a), 1.0, kCells - 1.0);
    py = std::clamp(py + 3.0 * std::sin(a), 1.0, kCells - 1.0);
  }
  gis::gisO_ o{};
  gis::gisClearObject(o);
  o.isPline = true;
  gis::GridTargets t{};
  t.gridCellInt = target;
  int32_t count = 0;
  gis::GridWindow w{};
  const double ours = best_ms(3, [&] {
    Quiet q;
    gis::gisAssignObjectsToGrid(0, o, frame(), {.gridUseInteger = true}, t, false, false, x, y,
                                static_cast<int32_t>(x.size()), count, w, {});
  });
  std::vector<int32_t> js(10000), is(10000);
  const double bare = best_ms(3, [&] {
    for (std::size_t k = 1; k < x.size(); ++k) {
      int32_t jf, jl, i_f, il, listed = 0;
      geometry::gridline_5(x[k - 1], y[k - 1], x[k], y[k], false, 1.0, 1.0, jf, jl, i_f, il, listed,
                           js.data(), is.data(), 10000, 0, 0);
      for (int32_t c = 0; c < listed; ++c)
        target[static_cast<std::size_t>(is[c] - 1) * kCells + static_cast<std::size_t>(js[c] - 1)] =
            1;
    }
  });
  print("line", ours, bare, "gridline_5, cells written");
}

}  // namespace

int main(int argc, char** argv) {
  files::echoScreen = false;
  gis::gisInitialise(0, "", "", "");
  const auto want = [&](std::string_view name) {
    if (argc < 2) return true;
    for (int k = 1; k < argc; ++k)
      if (name == argv[k]) return true;
    return false;
  };
  const std::size_t cells = static_cast<std::size_t>(kCells) * kCells;
  std::vector<int32_t> target(cells, 0);
  std::vector<uint8_t> mark(cells, 0), count(cells, 0);
  Peer peer{mark.data(), count.data(), {}, {}};
  if (want("region")) bench_region(target, peer);
  if (want("regions")) bench_regions(target, peer);
  if (want("line")) bench_line(target);
  return 0;
}
