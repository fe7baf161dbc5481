// Polygon fill and segment lists against GDAL's rasterizer, in the same run on the same
// geometry and grid.
//
//   grid_fill_bench [smooth] [star] [small] [line]      (no argument: all four)
//
// smooth: a catchment-like outline of 100,000 vertices on 10,000 x 10,000 cells (a few
//         crossings per row); star: a star of 100,000 spikes of random radii on the same
//         grid (thousands of crossings per row); small: a 1,000-vertex outline on 1,000 x
//         1,000 cells; line: a meandering 100,000-vertex line on 10,000 x 10,000 cells.
//
// Polygons: grid_inside_polygon marks the cells whose centre lies inside (the coordinates
// shifted by half a cell, as the grid assignment does for cell centres) against
// GDALRasterizeGeometries burning a MEM byte raster with its default cell-centre rule on one
// thread. A plain memset of the same window is timed beside them, and every cell where the
// two disagree is checked to have its centre within 1e-6 of the boundary.
// Line: gridline_5 for every segment, writing the listed cells into a byte grid, against
// GDAL's line burn of the same line string. The two list different cells by design (centre
// line crossings against a pixel line walk); the cells both mark are reported.
//
// Times are the best of several runs; the grids are touched before timing. A 10,000 x 10,000
// case holds about 400 MB.
#include <cpl_conv.h>
#include <gdal.h>
#include <gdal_alg.h>
#include <ogr_api.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "geometry/grid_fill.h"
#include "geometry/grid_line.h"

namespace {

using vq2::bench::best_ms;

// An outline given by its open vertex list.
struct Outline {
  std::vector<double> x, y;
};

// A catchment-like outline: a radius of a few low harmonics with smaller wiggles, so that
// most rows cross it two to six times.
Outline smooth_outline(int nv, double cx, double cy, double radius, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 2 * M_PI);
  const int harmonics[] = {2, 3, 5, 7, 13, 29, 61};
  const double amplitude[] = {0.14, 0.10, 0.06, 0.04, 0.02, 0.008, 0.003};
  double phase[7];
  for (double& p : phase) p = u(rng);
  std::normal_distribution<double> noise(0.0, 0.0004);
  Outline o;
  for (int k = 0; k < nv; ++k) {
    const double t = 2 * M_PI * k / nv;
    double r = 0.7;
    for (int h = 0; h < 7; ++h) r += amplitude[h] * std::sin(harmonics[h] * t + phase[h]);
    r = radius * (r + noise(rng));
    o.x.push_back(cx + r * std::cos(t));
    o.y.push_back(cy + r * std::sin(t));
  }
  return o;
}

// A star: one spike per vertex at a random radius.
Outline spiky_star(int nv, double cx, double cy, double radius, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.05, 1.0);
  Outline o;
  for (int k = 0; k < nv; ++k) {
    const double t = 2 * M_PI * k / nv;
    const double r = radius * u(rng);
    o.x.push_back(cx + r * std::cos(t));
    o.y.push_back(cy + r * std::sin(t));
  }
  return o;
}

// A meandering line: steps of 5 to 50 cells whose heading turns slowly, turned back at the
// grid's edges.
Outline meander(int nv, double size, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> step(5.0, 50.0), turn(-0.35, 0.35);
  Outline o;
  double x = size / 2, y = size / 2, heading = 0.3;
  for (int k = 0; k < nv; ++k) {
    o.x.push_back(x);
    o.y.push_back(y);
    heading += turn(rng);
    const double s = step(rng);
    double nx = x + s * std::cos(heading), ny = y + s * std::sin(heading);
    if (nx < 1 || nx > size - 1) heading = M_PI - heading;
    if (ny < 1 || ny > size - 1) heading = -heading;
    nx = x + s * std::cos(heading);
    ny = y + s * std::sin(heading);
    x = std::clamp(nx, 1.0, size - 1);
    y = std::clamp(ny, 1.0, size - 1);
  }
  return o;
}

// GDAL: a north-up MEM byte raster of w x h cells of size 1 whose lower-left corner is the
// origin, so that GDAL cell (row r from the top, column c) is our cell (j = h - r, i = c + 1).
struct GdalRaster {
  GDALDatasetH ds = nullptr;
  GDALRasterBandH band = nullptr;
  int w, h;
  GdalRaster(int w_, int h_) : w(w_), h(h_) {
    ds = GDALCreate(GDALGetDriverByName("MEM"), "", w, h, 1, GDT_Byte, nullptr);
    double gt[6] = {0.0, 1.0, 0.0, double(h), 0.0, -1.0};
    GDALSetGeoTransform(ds, gt);
    band = GDALGetRasterBand(ds, 1);
  }
  ~GdalRaster() { GDALClose(ds); }
  void clear() { GDALFillRaster(band, 0.0, 0.0); }
  bool burn(OGRGeometryH geometry) {
    int bands[] = {1};
    double value[] = {1.0};
    return GDALRasterizeGeometries(ds, 1, bands, 1, &geometry, nullptr, nullptr, value, nullptr,
                                   nullptr, nullptr) == CE_None;
  }
  std::vector<uint8_t> read() {
    std::vector<uint8_t> buf(std::size_t(w) * h);
    if (GDALRasterIO(band, GF_Read, 0, 0, w, h, buf.data(), w, h, GDT_Byte, 0, 0) != CE_None)
      buf.clear();
    return buf;
  }
};

OGRGeometryH ogr_polygon(const Outline& o) {
  OGRGeometryH ring = OGR_G_CreateGeometry(wkbLinearRing);
  std::vector<double> x = o.x, y = o.y;
  x.push_back(o.x[0]);
  y.push_back(o.y[0]);
  OGR_G_SetPoints(ring, int(x.size()), x.data(), sizeof(double), y.data(), sizeof(double), nullptr,
                  0);
  OGRGeometryH polygon = OGR_G_CreateGeometry(wkbPolygon);
  OGR_G_AddGeometryDirectly(polygon, ring);
  return polygon;
}

OGRGeometryH ogr_line(const Outline& o) {
  OGRGeometryH line = OGR_G_CreateGeometry(wkbLineString);
  OGR_G_SetPoints(line, int(o.x.size()), o.x.data(), sizeof(double), o.y.data(), sizeof(double),
                  nullptr, 0);
  return line;
}

double distance_to_outline(const Outline& o, double px, double py) {
  double best = 1e300;
  const std::size_t n = o.x.size();
  for (std::size_t k = 0; k < n; ++k) {
    const double ax = o.x[k], ay = o.y[k], bx = o.x[(k + 1) % n], by = o.y[(k + 1) % n];
    const double vx = bx - ax, vy = by - ay;
    const double len2 = vx * vx + vy * vy;
    double t = len2 > 0 ? ((px - ax) * vx + (py - ay) * vy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    best = std::min(best, std::hypot(px - (ax + t * vx), py - (ay + t * vy)));
  }
  return best;
}

bool fill_case(const char* title, const Outline& o, int size, double target) {
  std::printf("%s: %zu vertices, %d x %d cells\n", title, o.x.size(), size, size);
  const int32_t ld = size;
  const std::size_t cells = std::size_t(size) * size;

  // Ring list shifted by half a cell: target index (j, i) then stands for the centre of
  // cell (j, i).
  const int32_t nv = int32_t(o.x.size());
  std::vector<double> x, y;
  for (int32_t k = 0; k < nv + 2; ++k) {
    x.push_back(o.x[std::size_t(k % nv)] + 0.5);
    y.push_back(o.y[std::size_t(k % nv)] + 0.5);
  }
  const int32_t pend[] = {nv + 1};

  std::vector<uint8_t> mark(cells, 0), counts(cells, 0);
  int32_t jmin = 0, imin = 0, jmax = 0, imax = 0, count = 0;
  const auto ours = [&] {
    vq2::geometry::grid_inside_polygon(mark.data(), counts.data(), nullptr, nullptr, ld, ld, 1.0,
                                       1.0, 0, 0, true, false, false, true, 1.0, false, jmin, imin,
                                       jmax, imax, count, x.data(), y.data(), nullptr,
                                       int32_t(x.size()), pend, 1);
  };
  const double oursMs = best_ms(3, ours);
  const std::size_t rows = std::size_t(jmax - jmin + 1);
  const double memsetMs = best_ms(3, [&] {
    for (int32_t i = imin; i <= imax; ++i)
      std::memset(mark.data() + std::size_t(i - 1) * ld + (jmin - 1), 1, rows);
  });
  ours();  // the marks again, over the memset

  GdalRaster raster(size, size);
  OGRGeometryH polygon = ogr_polygon(o);
  bool burned = true;
  const double gdalMs = best_ms(2, [&] {
    raster.clear();
    burned = raster.burn(polygon) && burned;
  });
  OGR_G_DestroyGeometry(polygon);
  const std::vector<uint8_t> theirs = raster.read();
  if (!burned || theirs.empty()) {
    std::printf("  GDAL failed\n");
    return false;
  }

  std::printf("  grid_inside_polygon       %10.3f ms   (memset of the window %.3f ms)\n", oursMs,
              memsetMs);
  std::printf("  GDALRasterizeGeometries   %10.3f ms\n", gdalMs);
  const double ratio = gdalMs / oursMs;
  const bool met = ratio >= target;
  std::printf("  ratio %.1fx (target at least %.0fx: %s)\n", ratio, target,
              met ? "met" : "NOT met");

  // Cell by cell, in blocks so that both layouts are read near storage order.
  int64_t gdalCount = 0, differ = 0, interior = 0;
  std::vector<std::pair<int, int>> disagreements;
  constexpr int kBlock = 64;
  for (int r0 = 0; r0 < size; r0 += kBlock)
    for (int c0 = 0; c0 < size; c0 += kBlock)
      for (int c = c0; c < std::min(size, c0 + kBlock); ++c)
        for (int r = r0; r < std::min(size, r0 + kBlock); ++r) {
          const int j = size - r, i = c + 1;
          const bool g = theirs[std::size_t(r) * size + c] != 0;
          const bool m = mark[std::size_t(i - 1) * ld + (j - 1)] == 1;
          gdalCount += g;
          if (g != m) {
            ++differ;
            if (disagreements.size() < 2000) disagreements.push_back({j, i});
          }
        }
  for (const auto& [j, i] : disagreements)
    if (distance_to_outline(o, i - 0.5, j - 0.5) > 1e-6) ++interior;
  const bool agree = interior == 0 && differ <= int64_t(disagreements.size());
  std::printf(
      "  marked cells %d, GDAL %lld; %lld differ, %s\n", count, static_cast<long long>(gdalCount),
      static_cast<long long>(differ),
      agree ? "all with their centre within 1e-6 of the boundary" : "SOME AWAY FROM THE BOUNDARY");
  return met && agree;
}

bool line_case(const Outline& o, int size) {
  std::printf("line: %zu vertices, %d x %d cells\n", o.x.size(), size, size);
  const int32_t ld = size;
  std::vector<uint8_t> mark(std::size_t(size) * size, 0);
  std::vector<int32_t> js(10000), is(10000);
  int64_t listed = 0;
  const auto ours = [&] {
    listed = 0;
    int32_t jFirst = 0, jLast = 0, iFirst = 0, iLast = 0, count = 0;
    for (std::size_t k = 1; k < o.x.size(); ++k) {
      vq2::geometry::gridline_5(o.x[k - 1], o.y[k - 1], o.x[k], o.y[k], false, 1.0, 1.0, jFirst,
                                jLast, iFirst, iLast, count, js.data(), is.data(), 10000, 0, 0);
      listed += count;
      for (int32_t c = 0; c < count; ++c) {
        const int32_t j = js[std::size_t(c)], i = is[std::size_t(c)];
        if (j >= 1 && j <= size && i >= 1 && i <= size) mark[std::size_t(i - 1) * ld + (j - 1)] = 1;
      }
    }
  };
  const double oursMs = best_ms(3, ours);

  GdalRaster raster(size, size);
  OGRGeometryH line = ogr_line(o);
  bool burned = true;
  const double gdalMs = best_ms(3, [&] {
    raster.clear();
    burned = raster.burn(line) && burned;
  });
  OGR_G_DestroyGeometry(line);
  const std::vector<uint8_t> theirs = raster.read();
  if (!burned || theirs.empty()) {
    std::printf("  GDAL failed\n");
    return false;
  }
  int64_t oursCells = 0, gdalCells = 0, both = 0;
  for (int r = 0; r < size; ++r)
    for (int c = 0; c < size; ++c) {
      const bool g = theirs[std::size_t(r) * size + c] != 0;
      const bool m = mark[std::size_t(c) * ld + (size - r - 1)] == 1;
      oursCells += m;
      gdalCells += g;
      both += g && m;
    }
  std::printf("  gridline_5 per segment    %10.3f ms   (%lld cells listed)\n", oursMs,
              static_cast<long long>(listed));
  std::printf("  GDAL line burn            %10.3f ms\n", gdalMs);
  std::printf("  ratio %.1fx\n", gdalMs / oursMs);
  std::printf("  cells marked %lld, GDAL %lld, both %lld\n", static_cast<long long>(oursCells),
              static_cast<long long>(gdalCells), static_cast<long long>(both));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> cases(argv + 1, argv + argc);
  if (cases.empty()) cases = {"smooth", "star", "small", "line"};
  CPLSetConfigOption("GDAL_NUM_THREADS", "1");
  CPLSetConfigOption("GDAL_CACHEMAX", "2048");
  GDALAllRegister();
  bool ok = true;
  for (const std::string_view c : cases) {
    if (c == "smooth")
      ok = fill_case("smooth outline", smooth_outline(100000, 5000, 5000, 4900, 1), 10000, 20.0) &&
           ok;
    else if (c == "star")
      ok = fill_case("spiky star", spiky_star(100000, 5000, 5000, 4950, 2), 10000, 1.0) && ok;
    else if (c == "small")
      ok = fill_case("small outline", smooth_outline(1000, 500, 500, 490, 3), 1000, 1.0) && ok;
    else if (c == "line")
      ok = line_case(meander(100000, 10000, 4), 10000) && ok;
    else
      std::fprintf(stderr, "unknown case %.*s\n", int(c.size()), c.data());
  }
  return ok ? 0 : 1;
}
