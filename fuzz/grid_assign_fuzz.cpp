// Fuzzes the assignment of objects given by the caller to a rotated grid: any frame (extents
// and offsets of either sign, cell sizes, origin and angle, raw doubles included), any mode,
// any set of target arrays, and points, lines, regions or an unsupported kind with vertices
// snapped near the grid or taken as raw doubles. Regions come as well-formed ring lists.
//
// The target arrays and the mark array are heap blocks of exactly gridLdj x gridLdi elements
// (a write outside them is caught by AddressSanitizer). Only the arrays that the kind and mode
// name may change; an unsupported kind and count-only regions change nothing. An end of the
// run (a segment of more than 10000 cells) is an ordinary outcome.
//
// Layout: 10 bytes of frame, a mode byte, a byte choosing the arrays given, a kind byte, then
// vertices (a selector byte and one or two coordinate bytes, or 8 raw bytes per coordinate).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#include "files_support.h"
#include "gis/grid_assign.h"

namespace {

using namespace vq2;
using namespace vq2::gis;

using fuzz::Input;

double pick(Input& in, std::initializer_list<double> values) {
  const uint8_t b = in.byte();
  if (b >= 240) return in.raw();
  return values.begin()[b % values.size()];
}

// Coordinates in quarter cells around a small grid, or raw.
double coordinate(Input& in) {
  const uint8_t b = in.byte();
  if (b >= 250) return in.raw();
  return (static_cast<int>(b) - 40) * 0.25 + 0.0625 * (b % 3);
}

template <class T>
std::vector<T> grid_array(bool given, std::size_t elements, T base) {
  return given ? std::vector<T>(elements, base) : std::vector<T>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  Input in(data, size);
  gisGridFrame f{};
  f.gridNj = in.byte() % 9 - 1;
  f.gridNi = in.byte() % 9 - 1;
  f.gridJOffset = in.byte() % 6 - 2;
  f.gridIOffset = in.byte() % 6 - 2;
  f.gridDx = pick(in, {1.0, 0.5, 2.0, 0.3, 1.7, 0.0, -1.0});
  f.gridDy = pick(in, {1.0, 0.5, 2.0, 0.3, 1.7, 0.0, -1.0});
  f.gridX0 = pick(in, {0.0, 1.0, -2.5, 100.0});
  f.gridY0 = pick(in, {0.0, 1.0, -2.5, 100.0});
  f.gridAngle = pick(in, {0.0, std::numbers::pi / 2, std::numbers::pi / 6, -1.0, 3.0});
  const uint8_t ld = in.byte();
  f.gridLdj = ld % 9 - 1;
  f.gridLdi = ld / 9 % 9 - 1;
  const uint8_t m = in.byte();
  const GridAssignMode mode{(m & 1) != 0, (m & 2) != 0,  (m & 4) != 0,
                            (m & 8) != 0, (m & 16) != 0, (m & 32) != 0};
  const uint8_t given = in.byte();
  const std::size_t elements =
      f.gridLdj > 0 && f.gridLdi > 0 ? static_cast<std::size_t>(f.gridLdj) * f.gridLdi : 0;
  std::vector<int32_t> cellInt = grid_array<int32_t>(given & 1, elements, -7);
  std::vector<int32_t> xInt = grid_array<int32_t>(given & 2, elements, -7);
  std::vector<int32_t> yInt = grid_array<int32_t>(given & 4, elements, -7);
  std::vector<double> cellReal = grid_array<double>(given & 8, elements, -7.0);
  std::vector<double> xReal = grid_array<double>(given & 16, elements, -7.0);
  std::vector<double> yReal = grid_array<double>(given & 32, elements, -7.0);
  std::vector<uint8_t> mark = grid_array<uint8_t>(given & 64, elements, 9);
  const GridTargets targets{cellInt, xInt, yInt, cellReal, xReal, yReal};

  static gisO_ object;
  gisClearObject(object);
  const uint8_t kind = in.byte();
  object.ns = 1 + (kind >> 7);
  switch (kind % 6) {
    case 0:
      object.isPoint = true;
      break;
    case 1:
      object.isMultiPoint = true;
      break;
    case 2:
      object.isLine = true;
      break;
    case 3:
      object.isPlineMultiple = true;
      break;
    case 4:
      object.isRegion = true;
      break;
    default:
      object.isText = true;
      break;
  }

  // Vertices; a region's become rings of 3 to 6 vertices, each closed and followed by a copy
  // of its second vertex.
  std::vector<double> x, y;
  while (!in.done() && x.size() < 64) {
    x.push_back(coordinate(in));
    y.push_back(coordinate(in));
  }
  if (object.isRegion) {
    std::vector<double> rx, ry;
    int32_t parts = 0;
    std::size_t k = 0;
    while (x.size() - k >= 3) {
      const std::size_t n = std::min<std::size_t>(3 + k % 4, x.size() - k);
      for (std::size_t v = 0; v < n; ++v) {
        rx.push_back(x[k + v]);
        ry.push_back(y[k + v]);
      }
      rx.push_back(x[k]);
      ry.push_back(y[k]);
      object.ir[static_cast<std::size_t>(parts++)] = static_cast<int32_t>(rx.size());
      rx.push_back(x[k + 1]);
      ry.push_back(y[k + 1]);
      k += n;
    }
    object.nr = std::max(parts, 1);
    x = rx;
    y = ry;
  }
  const auto n = static_cast<int32_t>(x.size());

  int32_t count = -1;
  GridWindow window{-5, -5, -5, -5};
  fuzz::run([&] {
    gisAssignObjectsToGrid(0, object, f, mode, targets, false, false, x, y, n, count, window, mark);
    // A supported kind reports a count for its last section; an unsupported one none.
    fuzz::check(object.isText ? count == -1 : count >= 0);
  });

  // Which arrays may have changed.
  const bool point = object.isPoint || object.isMultiPoint;
  const bool line = object.isLine || object.isPlineMultiple;
  bool mayCellInt = false, mayXInt = false, mayYInt = false;
  bool mayCellReal = false, mayXReal = false, mayYReal = false;
  if (point || line) {
    mayCellInt = mode.gridUseInteger;
    mayCellReal = !mode.gridUseInteger && !mode.gridFaceMode;
    mayXReal = mayYReal = !mode.gridUseInteger && mode.gridFaceMode;
  } else if (object.isRegion) {
    const bool faces = mode.gridFaceMode || mode.gridCellFaceMode;
    const bool centres = !mode.gridFaceMode && (mode.gridCellFaceMode || !mode.gridCountOnly);
    mayCellInt = centres && mode.gridUseInteger;
    mayCellReal = centres && !mode.gridUseInteger;
    mayXInt = mayYInt = faces && mode.gridUseInteger;
    mayXReal = mayYReal = faces && !mode.gridUseInteger;
  }
  const auto unchanged = [](const auto& a, double base) {
    return std::all_of(a.begin(), a.end(),
                       [base](auto v) { return static_cast<double>(v) == base; });
  };
  fuzz::check(mayCellInt || unchanged(cellInt, -7));
  fuzz::check(mayXInt || unchanged(xInt, -7));
  fuzz::check(mayYInt || unchanged(yInt, -7));
  fuzz::check(mayCellReal || unchanged(cellReal, -7));
  fuzz::check(mayXReal || unchanged(xReal, -7));
  fuzz::check(mayYReal || unchanged(yReal, -7));
  // Marks are made by regions only, and then hold 0 or 1 everywhere.
  if (object.isRegion && count >= 0 && f.gridDx > 0 && f.gridDy > 0 && std::isfinite(f.gridDx) &&
      std::isfinite(f.gridDy))
    fuzz::check(std::all_of(mark.begin(), mark.end(), [](uint8_t v) { return v <= 1; }));
  else
    fuzz::check(unchanged(mark, 9));
  return 0;
}
