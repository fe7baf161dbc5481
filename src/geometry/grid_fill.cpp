// Scan-line fill of a multi-ring polygon onto a column-major grid.
//
// Every edge adds one crossing at (j, col) for each scan line y = j dy it crosses, col being
// the cell of its crossing abscissa (clamped to the window's first column when left of it,
// dropped when right of it); an index is inside when the crossings at or left of it in its
// row are odd in number. The crossings are collected in one of two equivalent ways:
//   - few crossings for the window (smooth outlines): as a list sorted by column, so that
//     the count grid is never touched and the marking pass only writes;
//   - many crossings (spiky outlines): as counts in the caller's count grid, or in module
//     storage sized to the window when the caller gives none.
// The marking pass then walks the window column by column, in storage order, carrying the
// inside state of every row in a small vector. Both ways give identical marks, counts and
// values: only the parity of the crossings at each index matters.
#include "geometry/grid_fill.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "files/exits.h"
#include "geometry/geometry.h"
#include "geometry/grid_common.h"
#include "messages/config.h"
#include "platform/console.h"
#include "platform/lasting.h"

namespace vq2::geometry {

namespace grid {

void invalid_polygons(int tag) {
  platform::console::write("");
  platform::console::write(
      "Invalid number of polygons in region sent to grid_inside_polygon routine [" +
      std::to_string(tag) + "] - contact " + messages::supportAddress());
  files::EXITS();
}

}  // namespace grid

namespace {

using grid::cell_of;

// An edge that crosses at least one scan line of the window, with the constants of its
// crossing abscissa xc = (c + j dy) / m, c = m x1 - y1, evaluated once per edge in the
// formula's own order so that every crossing is bit for bit the formula's.
struct FillEdge {
  double m;        // (y2 - y1) / (x2 - x1)
  double c;        // m x1 - y1
  int64_t rowLo;   // first scan line crossed
  int64_t rowHi;   // one past the last scan line crossed
  int64_t column;  // x1 = x2: the column of x1, unclamped
  bool vertical;   // x1 = x2 exactly
};

// The window and the mode of one fill.
struct Fill {
  int64_t jmin, jmax, imin, imax;
  int64_t ldj;
  double dx, dy;
  bool clear, assign, integer, constant, add;
  bool haveRounded;  // the integer value exists (the value is not NaN)
  int32_t rounded;
  double value;
  uint8_t* mark;
  int32_t* itarget;
  double* rtarget;
  const double* x;  // triangle mode
  const double* y;
  const double* z;
  bool triangle;      // triangle mode with a triangle (n = 5)
  bool interpolate8;  // the 8-byte form of the interpolation
};

// A run of inside rows [begin, end), as offsets from row jmin.
struct Run {
  int64_t begin, end;
};

// Module work storage, kept between calls so that a fill allocates only when a larger
// polygon or window than before arrives.
struct FillStorage {
  std::vector<FillEdge> edges;
  std::vector<uint8_t> inside;        // inside state of every window row
  std::vector<uint64_t> events;       // (column - imin) << 32 | (row - jmin), unsorted
  std::vector<uint32_t> eventRows;    // rows of the crossings, grouped by column
  std::vector<uint32_t> columnStart;  // first crossing of each column in eventRows
  std::vector<uint8_t> counts;        // crossing counts of the window, when the caller gives none
  std::vector<Run> runs;              // runs of the inside state of the current column
};

// Made at the first fill and kept until the library is unloaded, like all the library's
// state, so that a host's exit-time calls find it intact. A routine takes it once.
FillStorage& fill_storage() {
  static FillStorage& storage = lasting<FillStorage>();
  return storage;
}

// Window counts up to this size stay for later calls; larger ones are released after the fill.
constexpr std::size_t kKeptCounts = std::size_t{1} << 24;

// Crossings of one edge: emit(j, col) for each scan line j it crosses whose column is not
// right of the window, col clamped to imin when left of it.
template <class Emit>
inline void edge_crossings(const FillEdge& e, double dx, double dy, int64_t imin, int64_t imax,
                           Emit&& emit) {
  if (e.vertical) {
    if (e.column > imax) return;
    const int64_t col = std::max(e.column, imin);
    for (int64_t j = e.rowLo; j < e.rowHi; ++j) emit(j, col);
    return;
  }
  constexpr int kBlock = 64;
  double q[kBlock];
  for (int64_t j0 = e.rowLo; j0 < e.rowHi; j0 += kBlock) {
    const int nb = static_cast<int>(std::min<int64_t>(kBlock, e.rowHi - j0));
    const double row0 = static_cast<double>(j0);
    for (int k = 0; k < nb; ++k) {
      const double xc = (e.c + (row0 + k) * dy) / e.m;
      q[k] = xc / dx;
    }
    for (int k = 0; k < nb; ++k) {
      const int64_t col = cell_of(q[k]);
      if (col > imax) continue;
      emit(j0 + k, std::max(col, imin));
    }
  }
}

double interpolate(const Fill& f, double px, double py) {
  const Corners tx(f.x, 3), ty(f.y, 3), tz(f.z, 3);
  double zc = 0.0;
  if (f.interpolate8)
    INTERPOLATE_TRIANGLE_NO_CHECKS_8(px, py, tx, ty, tz, zc);
  else
    INTERPOLATE_TRIANGLE_NO_CHECKS(px, py, tx, ty, tz, zc);
  return zc;
}

// Assigns the value at rows [b, e) of column i (window offset off of row jmin): at every
// one of them when all, else at those whose inside state is set.
template <bool all>
void assign_rows(const Fill& f, int64_t i, std::size_t off, const uint8_t* in, int64_t b,
                 int64_t e) {
  if (f.integer) {
    if (!f.haveRounded || f.itarget == nullptr) return;
    int32_t* t = f.itarget + off;
    const int32_t r = f.rounded;
    if (f.add) {
      for (int64_t k = b; k < e; ++k)
        if (all || in[k]) t[k] = grid::add_saturated(t[k], r);
    } else if (all) {
      std::fill(t + b, t + e, r);
    } else {
      for (int64_t k = b; k < e; ++k) t[k] = in[k] ? r : t[k];
    }
  } else if (f.constant) {
    if (f.rtarget == nullptr) return;
    double* t = f.rtarget + off;
    const double v = f.value;
    if (f.add) {
      for (int64_t k = b; k < e; ++k) t[k] = all || in[k] ? t[k] + v : t[k];
    } else if (all) {
      std::fill(t + b, t + e, v);
    } else {
      for (int64_t k = b; k < e; ++k) t[k] = in[k] ? v : t[k];
    }
  } else if (f.triangle) {
    if (f.rtarget == nullptr) return;
    double* t = f.rtarget + off;
    const double px = static_cast<double>(i) * f.dx;
    for (int64_t k = b; k < e; ++k) {
      if (!all && !in[k]) continue;
      const double zc = interpolate(f, px, static_cast<double>(f.jmin + k) * f.dy);
      t[k] = f.add ? t[k] + zc : zc;
    }
  }
}

// The first index from k on (below n) whose byte differs from v (0 or 1); n when none.
inline int64_t next_other(const uint8_t* in, int64_t k, int64_t n, uint8_t v) {
  const uint64_t same = v ? 0x0101010101010101u : 0u;
  while (k + 8 <= n) {
    uint64_t w;
    std::memcpy(&w, in + k, 8);
    const uint64_t diff = w ^ same;
    if (diff != 0) {
      // The first differing byte in storage order.
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(diff)
                                                                 : std::countl_zero(diff);
      return k + bit / 8;
    }
    k += 8;
  }
  while (k < n && in[k] == v) ++k;
  return k;
}

// The runs of inside rows of the inside state.
void find_runs(const uint8_t* in, int64_t nrows, std::vector<Run>& runs) {
  runs.clear();
  for (int64_t k = next_other(in, 0, nrows, 0); k < nrows;) {
    const int64_t e = next_other(in, k, nrows, 1);
    runs.push_back({k, e});
    k = next_other(in, e, nrows, 0);
  }
}

// Marks (and assigns) column i from the inside state of its rows, of which insideRows are
// set. With runs (the runs of the inside state) only the inside rows are written.
inline void mark_column(const Fill& f, int64_t i, const uint8_t* in, int64_t nrows,
                        int64_t insideRows, const std::vector<Run>* runs) {
  const std::size_t off = static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(f.ldj) +
                          static_cast<std::size_t>(f.jmin - 1);
  uint8_t* mk = f.mark == nullptr ? nullptr : f.mark + off;
  if (mk == nullptr) {
    // No marks kept.
  } else if (f.clear) {
    std::memcpy(mk, in, static_cast<std::size_t>(nrows));
  } else if (insideRows > 0) {
    if (runs) {
      for (const Run& r : *runs)
        std::memset(mk + r.begin, 1, static_cast<std::size_t>(r.end - r.begin));
    } else {
      for (int64_t k = 0; k < nrows; ++k) mk[k] = in[k] ? uint8_t{1} : mk[k];
    }
  }
  if (!f.assign || insideRows == 0) return;
  if (runs) {
    for (const Run& r : *runs) assign_rows<true>(f, i, off, in, r.begin, r.end);
  } else {
    assign_rows<false>(f, i, off, in, 0, nrows);
  }
}

// The crossings as a list sorted by column; returns the number of indices marked.
int64_t fill_sparse(const Fill& f, int64_t crossings) {
  const int64_t nrows = f.jmax - f.jmin + 1;
  const int64_t ncols = f.imax - f.imin + 1;
  FillStorage& work = fill_storage();
  work.events.clear();
  work.events.reserve(static_cast<std::size_t>(crossings));
  work.columnStart.assign(static_cast<std::size_t>(ncols) + 1, 0);
  for (const FillEdge& e : work.edges)
    edge_crossings(e, f.dx, f.dy, f.imin, f.imax, [&](int64_t j, int64_t col) {
      const uint64_t c = static_cast<uint64_t>(col - f.imin);
      work.events.push_back(c << 32 | static_cast<uint64_t>(j - f.jmin));
      ++work.columnStart[c + 1];
    });
  for (std::size_t c = 1; c < work.columnStart.size(); ++c)
    work.columnStart[c] += work.columnStart[c - 1];
  work.eventRows.resize(work.events.size());
  {
    std::vector<uint32_t>& next = work.columnStart;  // advanced while scattering, then restored
    for (uint64_t ev : work.events) work.eventRows[next[ev >> 32]++] = static_cast<uint32_t>(ev);
    for (std::size_t c = next.size() - 1; c > 0; --c) next[c] = next[c - 1];
    next[0] = 0;
  }

  work.inside.assign(static_cast<std::size_t>(nrows), 0);
  uint8_t* in = work.inside.data();
  int64_t insideRows = 0;
  int64_t total = 0;
  // Writing runs of inside rows pays while the runs are long; the runs of a column whose
  // inside state no crossing changed are those of the column before.
  const bool byRuns = f.assign || !f.clear;
  bool runsKnown = false;
  for (int64_t c = 0; c < ncols; ++c) {
    if (work.columnStart[c] != work.columnStart[c + 1]) runsKnown = false;
    for (uint32_t k = work.columnStart[c]; k < work.columnStart[c + 1]; ++k) {
      uint8_t& s = in[work.eventRows[k]];
      s ^= 1;
      insideRows += s ? 1 : -1;
    }
    if (byRuns && !runsKnown) {
      find_runs(in, nrows, work.runs);
      runsKnown = true;
    }
    const bool longRuns = byRuns && static_cast<int64_t>(work.runs.size()) * 32 <= nrows;
    mark_column(f, f.imin + c, in, nrows, insideRows, longRuns ? &work.runs : nullptr);
    total += insideRows;
  }
  return total;
}

// The crossings as counts in the caller's count grid, addressed by target index, or else in
// the module's counts of the window alone; returns the number of indices marked.
int64_t fill_dense(const Fill& f, uint8_t* counts) {
  const int64_t nrows = f.jmax - f.jmin + 1;
  int64_t j0 = 1, i0 = 1, stride = f.ldj;
  FillStorage& work = fill_storage();
  if (counts == nullptr) {
    work.counts.resize(static_cast<std::size_t>(nrows * (f.imax - f.imin + 1)));
    counts = work.counts.data();
    j0 = f.jmin;
    i0 = f.imin;
    stride = nrows;
  }
  const auto offset = [&](int64_t j, int64_t i) {
    return static_cast<std::size_t>(i - i0) * static_cast<std::size_t>(stride) +
           static_cast<std::size_t>(j - j0);
  };
  for (int64_t i = f.imin; i <= f.imax; ++i)
    std::memset(counts + offset(f.jmin, i), 0, static_cast<std::size_t>(nrows));
  for (const FillEdge& e : work.edges)
    edge_crossings(e, f.dx, f.dy, f.imin, f.imax,
                   [&](int64_t j, int64_t col) { ++counts[offset(j, col)]; });

  work.inside.assign(static_cast<std::size_t>(nrows), 0);
  uint8_t* in = work.inside.data();
  int64_t total = 0;
  for (int64_t i = f.imin; i <= f.imax; ++i) {
    const uint8_t* cnt = counts + offset(f.jmin, i);
    uint32_t insideRows = 0;
    for (int64_t k = 0; k < nrows; ++k) {
      in[k] ^= cnt[k] & 1;
      insideRows += in[k];
    }
    mark_column(f, i, in, nrows, insideRows, nullptr);
    total += insideRows;
  }
  if (work.counts.capacity() > kKeptCounts) work.counts = {};
  return total;
}

void fill(uint8_t* mark, uint8_t* crossings, int32_t* itarget, double* rtarget, int32_t ldj,
          int32_t ldi, double dx, double dy, int32_t jOffset, int32_t iOffset, bool clear,
          bool assign, bool integer, bool constant, double value, bool add, int32_t& jmin,
          int32_t& imin, int32_t& jmax, int32_t& imax, int32_t& count, const double* x,
          const double* y, const double* z, int32_t n, const int32_t* pend, int32_t np,
          bool interpolate8) {
  count = 0;
  const int64_t jlow = jOffset >= 1 ? jOffset : 1;
  const int64_t ilow = iOffset >= 1 ? iOffset : 1;

  // Bounding box; cell sizes that are not positive and finite, a vertex that is not finite,
  // or no vertex at all leave nothing to fill.
  bool usable = grid::usable_cell_sizes(dx, dy) && n >= 1 && x != nullptr && y != nullptr;
  double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0;
  if (usable) {
    xmin = xmax = x[0];
    ymin = ymax = y[0];
    bool finite = true;
    for (int32_t k = 0; k < n; ++k) {
      finite = finite && std::isfinite(x[k]) && std::isfinite(y[k]);
      xmin = std::min(xmin, x[k]);
      xmax = std::max(xmax, x[k]);
      ymin = std::min(ymin, y[k]);
      ymax = std::max(ymax, y[k]);
    }
    usable = finite;
  }
  if (!usable) {
    jmin = static_cast<int32_t>(jlow);
    jmax = static_cast<int32_t>(jlow - 1);
    imin = static_cast<int32_t>(ilow);
    imax = static_cast<int32_t>(ilow - 1);
    return;
  }

  // Window, in target indices, never beyond the arrays.
  Fill f{};
  f.jmin = std::max(cell_of(ymin / dy), jlow);
  f.jmax = std::min(
      {cell_of(ymax / dy), static_cast<int64_t>(ldj) - jOffset, static_cast<int64_t>(ldj)});
  f.imin = std::max(cell_of(xmin / dx), ilow);
  f.imax = std::min(
      {cell_of(xmax / dx), static_cast<int64_t>(ldi) - iOffset, static_cast<int64_t>(ldi)});
  jmin = grid::saturate32(f.jmin);
  jmax = grid::saturate32(f.jmax);
  imin = grid::saturate32(f.imin);
  imax = grid::saturate32(f.imax);
  if (f.jmin > f.jmax || f.imin > f.imax) {
    // Keep an empty window empty after saturation.
    if (jmin <= jmax && f.jmin > f.jmax) jmax = jmin - 1;
    if (imin <= imax && f.imin > f.imax) imax = imin - 1;
    return;
  }

  // Edges that cross a scan line of the window.
  std::vector<FillEdge>& edges = fill_storage().edges;
  edges.clear();
  int64_t crossingCount = 0;
  grid::walk_edges(n, pend, np, 1, [&](int64_t a, int64_t b) {
    const double x1 = x[a], y1 = y[a], x2 = x[b], y2 = y[b];
    const int64_t r1 = std::clamp(cell_of(y1 / dy), f.jmin, f.jmax + 1);
    const int64_t r2 = std::clamp(cell_of(y2 / dy), f.jmin, f.jmax + 1);
    if (r1 == r2) return;
    FillEdge e{};
    e.rowLo = std::min(r1, r2);
    e.rowHi = std::max(r1, r2);
    e.vertical = x1 == x2;
    if (e.vertical) {
      e.column = cell_of(x1 / dx);
    } else {
      e.m = (y2 - y1) / (x2 - x1);
      e.c = e.m * x1 - y1;
    }
    crossingCount += e.rowHi - e.rowLo;
    edges.push_back(e);
  });

  f.ldj = ldj;
  f.dx = dx;
  f.dy = dy;
  f.clear = clear;
  f.assign = assign;
  f.integer = integer;
  f.constant = constant;
  f.add = add;
  f.value = value;
  f.haveRounded = grid::rounded_value(value, f.rounded);
  f.mark = mark;
  f.itarget = itarget;
  f.rtarget = rtarget;
  f.x = x;
  f.y = y;
  f.z = z;
  f.triangle = n == 5 && z != nullptr;
  f.interpolate8 = interpolate8;

  // The sorted list costs about 12 bytes per crossing and spares a pass over the count
  // grid: worth it while the crossings are few against the window's indices.
  const int64_t cells = (f.jmax - f.jmin + 1) * (f.imax - f.imin + 1);
  const bool sparse = crossingCount <= cells / 16 && crossingCount < (int64_t{1} << 31);
  const int64_t total = sparse ? fill_sparse(f, crossingCount) : fill_dense(f, crossings);
  count = grid::saturate32(total);
}

}  // namespace

void grid_inside_polygon(uint8_t* mark, uint8_t* crossings, int32_t* itarget, double* rtarget,
                         int32_t ldj, int32_t ldi, double dx, double dy, int32_t jOffset,
                         int32_t iOffset, bool clear, bool assign, bool integer, bool constant,
                         double value, bool add, int32_t& jmin, int32_t& imin, int32_t& jmax,
                         int32_t& imax, int32_t& count, const double* x, const double* y,
                         const double* z, int32_t n, const int32_t* pend, int32_t np) {
  fill(mark, crossings, itarget, rtarget, ldj, ldi, dx, dy, jOffset, iOffset, clear, assign,
       integer, constant, value, add, jmin, imin, jmax, imax, count, x, y, z, n, pend, np, false);
}

void grid_inside_polygon_2(uint8_t* mark, uint8_t* crossings, int32_t* itarget, double* rtarget,
                           int32_t ldj, int32_t ldi, double dx, double dy, int32_t jOffset,
                           int32_t iOffset, bool clear, bool assign, bool integer, bool constant,
                           double value, bool add, int32_t& jmin, int32_t& imin, int32_t& jmax,
                           int32_t& imax, int32_t& count, const double* x, const double* y,
                           const double* z, int32_t n, const int32_t* pend, int32_t np) {
  fill(mark, crossings, itarget, rtarget, ldj, ldi, dx, dy, jOffset, iOffset, clear, assign,
       integer, constant, value, add, jmin, imin, jmax, imax, count, x, y, z, n, pend, np, true);
}

namespace {

// An edge of the point test with the constants of its abscissa at height y: x1 when x1 = x2,
// else (c + y) / m with c = m x1 - y1, as the fill evaluates it.
struct PointEdge {
  double ylo, yhi;  // the lower and upper end's y
  double m, c;
  double x1;
  bool vertical;
};

void points_inside(int32_t* flags, const double* px, const double* py, int32_t m, int32_t& count,
                   const double* x, const double* y, int32_t n, const int32_t* pend, int32_t np,
                   int tag) {
  count = 0;
  if (m < 1) return;
  for (int32_t p = 0; p < m; ++p) flags[p] = 0;
  if (n < 1) return;
  // Made at the first test and kept until the library is unloaded.
  static std::vector<PointEdge>& edges = lasting<std::vector<PointEdge>>();
  double xb = x[0], yb = y[0];
  for (int32_t k = 1; k < n; ++k) {
    xb = std::min(xb, x[k]);
    yb = std::min(yb, y[k]);
  }
  bool walked = false;
  for (int32_t p = 0; p < m; ++p) {
    const double xp = px[p], yp = py[p];
    if (!(yp >= yb && xp >= xb)) continue;
    if (!walked) {
      // The edges are the same for every point: walked once, on the first point tested.
      edges.clear();
      grid::walk_edges(n, pend, np, tag, [&](int64_t a, int64_t b) {
        PointEdge e{};
        e.ylo = std::min(y[a], y[b]);
        e.yhi = std::max(y[a], y[b]);
        e.x1 = x[a];
        e.vertical = x[a] == x[b];
        if (!e.vertical) {
          e.m = (y[b] - y[a]) / (x[b] - x[a]);
          e.c = e.m * x[a] - y[a];
        }
        edges.push_back(e);
      });
      walked = true;
    }
    int32_t crossings = 0;
    for (const PointEdge& e : edges) {
      if (!(e.ylo < yp && e.yhi >= yp)) continue;
      const double xc = e.vertical ? e.x1 : (e.c + yp) / e.m;
      if (xc < xp) ++crossings;
    }
    flags[p] = crossings;
  }
  for (int32_t p = 0; p < m; ++p) {
    flags[p] = flags[p] & 1;
    count += flags[p];
  }
}

}  // namespace

void points_inside_polygon(int32_t* flags, const double* px, const double* py, int32_t m,
                           int32_t& count, const double* x, const double* y, int32_t n,
                           const int32_t* pend, int32_t np) {
  points_inside(flags, px, py, m, count, x, y, n, pend, np, 4);
}

void points_inside_polygon_2(int32_t* flags, const double* px, const double* py, int32_t m,
                             int32_t& count, const double* x, const double* y, int32_t n,
                             const int32_t* pend, int32_t np) {
  points_inside(flags, px, py, m, count, x, y, n, pend, np, 5);
}

void points_assign_value(const int32_t* flags, const double* px, const double* py, int32_t* ivalues,
                         double* rvalues, int32_t m, bool integer, bool constant, double value,
                         bool add, const double* tx, const double* ty, const double* tz,
                         int32_t n) {
  int32_t rounded = 0;
  const bool haveRounded = grid::rounded_value(value, rounded);
  for (int32_t p = 0; p < m; ++p) {
    if (flags[p] != 1) continue;
    if (integer) {
      if (haveRounded) ivalues[p] = add ? grid::add_saturated(ivalues[p], rounded) : rounded;
    } else if (constant) {
      rvalues[p] = add ? rvalues[p] + value : value;
    } else if (n == 5) {
      double zp = 0.0;
      if (INTERPOLATE_TRIANGLE_8(px[p], py[p], Corners(tx, 3), Corners(ty, 3), Corners(tz, 3), zp))
        rvalues[p] = add ? rvalues[p] + zp : zp;
    }
  }
}

}  // namespace vq2::geometry
