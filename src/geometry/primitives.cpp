#include "geometry/primitives.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numbers>

namespace vq2::geometry {

namespace {

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

// Direction of the vector (dx, dy) in degrees, -180 to 180.
double direction_degrees(double dx, double dy) { return std::atan2(dy, dx) * kDegreesPerRadian; }

// int(q) + 1 with int truncating toward zero, for q not NaN. Quotients beyond every 32-bit
// index are held at a bound first, so the conversion is always defined.
int64_t cell_number(double q) {
  constexpr double kBound = 4294967296.0;
  q = std::clamp(q, -kBound, kBound);
  return static_cast<int64_t>(q) + 1;
}

int32_t to_int32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// The window lo..hi of cells covered by the coordinates cmin..cmax on one axis, with lo
// held at 0 or above and hi at lim or below. A NaN quotient gives an empty window.
void axis_window(double cmin, double cmax, double s, int32_t lim, int32_t& lo, int32_t& hi) {
  const double qlo = cmin / s;
  const double qhi = cmax / s;
  if (std::isnan(qlo) || std::isnan(qhi)) {
    lo = 1;
    hi = std::min<int32_t>(lim, 0);
    return;
  }
  lo = to_int32(std::max<int64_t>(0, cell_number(qlo)));
  hi = to_int32(std::min<int64_t>(lim, cell_number(qhi)));
}

}  // namespace

double ANGLE2D(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
               double y4) {
  const double ta = direction_degrees(x2 - x1, y2 - y1);
  const double tb = direction_degrees(x4 - x3, y4 - y3);
  double d = std::fabs(tb - ta);
  if (d > 180.0) d = 360.0 - d;
  return d;
}

void GEO_SHIFT(std::span<const double> x, std::span<const double> y, double x0, double y0, double a,
               std::span<double> xo, std::span<double> yo) {
  const std::size_t n = std::min({x.size(), y.size(), xo.size(), yo.size()});
  const double c = std::cos(a);
  const double s = std::sin(a);
  for (std::size_t i = 0; i < n; ++i) {
    const double u = x[i] - x0;
    const double v = y[i] - y0;
    xo[i] = u * c + v * s;
    yo[i] = v * c - u * s;
  }
}

void SET_SUB_GRID_AREA(std::span<const double> x, std::span<const double> y, double s, int32_t jlim,
                       int32_t ilim, int32_t& jmin, int32_t& imin, int32_t& jmax, int32_t& imax,
                       double& xmin, double& ymin, double& xmax, double& ymax) {
  const std::size_t n = std::min(x.size(), y.size());
  if (n == 0) return;
  xmin = xmax = x[0];
  ymin = ymax = y[0];
  for (std::size_t i = 1; i < n; ++i) {
    xmin = std::fmin(xmin, x[i]);
    xmax = std::fmax(xmax, x[i]);
    ymin = std::fmin(ymin, y[i]);
    ymax = std::fmax(ymax, y[i]);
  }
  axis_window(xmin, xmax, s, ilim, imin, imax);
  axis_window(ymin, ymax, s, jlim, jmin, jmax);
}

double polygon_area(std::span<const double> x, std::span<const double> y) {
  const std::size_t n = std::min(x.size(), y.size());
  if (n == 0) return 0.0;
  double s = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t p = i == 0 ? n - 1 : i - 1;
    s = s + (x[p] + x[i]) * (y[p] - y[i]);
  }
  return std::fabs(s) / 2.0;
}

}  // namespace vq2::geometry
