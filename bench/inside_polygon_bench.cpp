// INSIDE_POLYGON_8 against GEOS on the same points in the same run.
//
// A closed outline of 10,000 vertices (a catchment-like boundary with detail at every scale)
// and 200,000 points: 198,000 uniform over its bounding box and 2,000 placed exactly on
// vertices, where the two may differ (GEOS counts the boundary as outside, INSIDE_POLYGON_8
// counts a point on a left side as inside). The peer is GEOSPreparedContains, the indexed
// form a GIS user would reach for, timed twice: on point geometries made before the timing
// (the conservative comparison) and with the point geometry made for each query (what a
// caller holding coordinates pays). Its index is built before the timing. Unprepared
// GEOSContains on 1,000 of the points is shown for scale. INSIDE_POLYGON_8 keeps nothing
// between calls, so it reads every vertex's y on each call. Each time is the best of several
// runs. The program fails when the two disagree on a point off the boundary.
#include <geos_c.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

#include "bench_support.h"
#include "velquin2.h"

namespace {

constexpr int kVertices = 10000;
constexpr int kPoints = 200000;
constexpr int kOnVertices = 2000;
constexpr int kUnpreparedPoints = 1000;
constexpr int kRuns = 5;
constexpr int kDetail = 2000;        // highest frequency of the outline's detail
constexpr double kRoughness = 0.05;  // amplitude of its lowest frequency, relative

// The best of runs timings, in seconds.
template <class F>
double best_seconds(F&& run, int runs = kRuns) {
  return vq2::bench::best_ms(runs, run) / 1000.0;
}

}  // namespace

int main() {
  std::mt19937_64 random(20240601);

  // The outline, counter-clockwise: a radius with detail at every scale (amplitude 1/f for
  // the frequencies f = 1..2000, random phases), as a digitised natural boundary has.
  std::uniform_real_distribution<double> phase(0.0, 2 * std::numbers::pi);
  std::vector<double> phases(kDetail + 1);
  for (double& p : phases) p = phase(random);
  std::vector<double> ox(kVertices), oy(kVertices);
  for (int i = 0; i < kVertices; ++i) {
    const double a = 2 * std::numbers::pi * i / kVertices;
    double r = 1.0;
    for (int f = 1; f <= kDetail; ++f) r += kRoughness / f * std::sin(f * a + phases[f]);
    ox[i] = 5000.0 + 1000.0 * r * std::cos(a);
    oy[i] = 7000.0 + 1000.0 * r * std::sin(a);
  }

  // Its ring list: closing vertex, then a copy of the second vertex.
  std::vector<double> px(ox), py(oy);
  px.push_back(ox[0]);
  py.push_back(oy[0]);
  const int32_t part_end = static_cast<int32_t>(px.size());
  px.push_back(ox[1]);
  py.push_back(oy[1]);
  const int32_t n = static_cast<int32_t>(px.size()), np = 1;
  const double xmin = *std::min_element(ox.begin(), ox.end());
  const double xmax = *std::max_element(ox.begin(), ox.end());
  const double ymin = *std::min_element(oy.begin(), oy.end());
  const double ymax = *std::max_element(oy.begin(), oy.end());

  // The points.
  std::vector<double> qx(kPoints), qy(kPoints);
  std::uniform_real_distribution<double> ux(xmin, xmax), uy(ymin, ymax);
  std::uniform_int_distribution<int> vertex(0, kVertices - 1);
  for (int p = 0; p < kPoints; ++p) {
    if (p % (kPoints / kOnVertices) == 0) {
      const int v = vertex(random);
      qx[p] = ox[v];
      qy[p] = oy[v];
    } else {
      qx[p] = ux(random);
      qy[p] = uy(random);
    }
  }

  // GEOS: the polygon, its prepared form and the point geometries.
  GEOSContextHandle_t geos = GEOS_init_r();
  GEOSCoordSequence* seq = GEOSCoordSeq_create_r(geos, kVertices + 1, 2);
  for (int i = 0; i <= kVertices; ++i)
    GEOSCoordSeq_setXY_r(geos, seq, i, ox[i % kVertices], oy[i % kVertices]);
  GEOSGeometry* polygon =
      GEOSGeom_createPolygon_r(geos, GEOSGeom_createLinearRing_r(geos, seq), nullptr, 0);
  std::vector<GEOSGeometry*> points(kPoints);
  for (int p = 0; p < kPoints; ++p) points[p] = GEOSGeom_createPointFromXY_r(geos, qx[p], qy[p]);
  const auto t0 = std::chrono::steady_clock::now();
  const GEOSPreparedGeometry* prepared = GEOSPrepare_r(geos, polygon);
  GEOSPreparedContains_r(geos, prepared, points[0]);  // builds the index
  const double prepare_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  std::vector<int32_t> ours(kPoints);
  std::vector<char> theirs(kPoints), theirs_xy(kPoints), unprepared(kUnpreparedPoints);

  const double ours_seconds = best_seconds([&] {
    for (int p = 0; p < kPoints; ++p)
      ours[p] = INSIDE_POLYGON_8(&qx[p], &qy[p], px.data(), py.data(), &n, &xmin, &part_end, &np);
  });
  const double prepared_seconds = best_seconds([&] {
    for (int p = 0; p < kPoints; ++p) theirs[p] = GEOSPreparedContains_r(geos, prepared, points[p]);
  });
  // What a caller holding coordinates pays: the point geometry made for each query.
  const double prepared_xy_seconds = best_seconds([&] {
    for (int p = 0; p < kPoints; ++p) {
      GEOSGeometry* point = GEOSGeom_createPointFromXY_r(geos, qx[p], qy[p]);
      theirs_xy[p] = GEOSPreparedContains_r(geos, prepared, point);
      GEOSGeom_destroy_r(geos, point);
    }
  });
  const double unprepared_seconds = best_seconds(
      [&] {
        for (int p = 0; p < kUnpreparedPoints; ++p)
          unprepared[p] = GEOSContains_r(geos, polygon, points[p]);
      },
      1);

  // Disagreements, and whether each lies on the boundary.
  int disagreements = 0, off_boundary = 0, inside = 0;
  for (int p = 0; p < kPoints; ++p) {
    inside += ours[p] != 0;
    if ((ours[p] != 0) == (theirs[p] == 1)) continue;
    ++disagreements;
    if (!(GEOSIntersects_r(geos, polygon, points[p]) == 1 && theirs[p] == 0)) ++off_boundary;
  }
  int unprepared_disagreements = 0;
  for (int p = 0; p < kUnpreparedPoints; ++p)
    unprepared_disagreements += unprepared[p] != theirs[p];

  const double per_point = 1e9 / kPoints;
  std::printf("INSIDE_POLYGON_8 against GEOS %s: %d vertices, %d points (%d on vertices)\n",
              GEOSversion(), kVertices, kPoints, kOnVertices);
  std::printf("  INSIDE_POLYGON_8            %9.3f ms  %8.1f ns/point  (no state kept)\n",
              ours_seconds * 1e3, ours_seconds * per_point);
  std::printf("  GEOSPreparedContains        %9.3f ms  %8.1f ns/point  (+ %.3f ms to prepare)\n",
              prepared_seconds * 1e3, prepared_seconds * per_point, prepare_seconds * 1e3);
  std::printf(
      "  GEOSPreparedContains + point %9.3f ms  %8.1f ns/point  (point geometry per query)\n",
      prepared_xy_seconds * 1e3, prepared_xy_seconds * per_point);
  std::printf("  GEOSContains, unprepared    %9.3f ms  %8.1f ns/point  (%d points)\n",
              unprepared_seconds * 1e3, unprepared_seconds * 1e9 / kUnpreparedPoints,
              kUnpreparedPoints);
  std::printf("ratio GEOSPreparedContains / INSIDE_POLYGON_8: %.2f\n",
              prepared_seconds / ours_seconds);
  std::printf("ratio GEOSPreparedContains with a point per query / INSIDE_POLYGON_8: %.2f\n",
              prepared_xy_seconds / ours_seconds);
  std::printf("ratio GEOSContains / INSIDE_POLYGON_8 (per point): %.1f\n",
              (unprepared_seconds / kUnpreparedPoints) / (ours_seconds / kPoints));
  std::printf("points inside: %d; disagreements: %d, of which off the boundary: %d\n", inside,
              disagreements, off_boundary);
  if (unprepared_disagreements != 0)
    std::printf("GEOSContains and GEOSPreparedContains disagree on %d points\n",
                unprepared_disagreements);

  for (GEOSGeometry* g : points) GEOSGeom_destroy_r(geos, g);
  GEOSPreparedGeom_destroy_r(geos, prepared);
  GEOSGeom_destroy_r(geos, polygon);
  GEOS_finish_r(geos);
  return off_boundary == 0 ? 0 : 1;
}
