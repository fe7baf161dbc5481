// Hydraulic parameters of cross-section segments and circular sections.
#include <cmath>

#include "geometry/geometry.h"

namespace vq2::geometry {

namespace {
// Depths within this of the invert or of the crown count as dry or full.
constexpr double kCircleDepthTolerance = 1e-5;
}  // namespace

// Gives the flow area, top width and wetted length of water at level wl over the bed segment from
// (x1, z1) to (x2, z2); g at or below 0 gives zeros.
void HYD_PARAM(double x1, double z1, double x2, double z2, double wl, double g, double& area,
               double& width, double& wetted) {
  const double dx = x2 - x1;
  if (g <= 0.0) {
    area = width = wetted = 0.0;
  } else if (wl >= z1 && wl >= z2) {
    // Both ends are under water, so the area is a trapezoid: dx times the depth above the mean
    // bed. For example, dx = 2, z1 = 0, z2 = 1 and wl = 2 give area 2 × 1.5 = 3.
    area = dx * (wl - (z1 + z2) / 2.0);
    width = dx;
    wetted = DISTANCE(x1, z1, x2, z2);
  } else if (wl < z1 && wl < z2) {
    area = width = wetted = 0.0;
  } else if (wl >= z1) {
    // Only the z1 end is wet, so z2 > wl >= z1 and the divisor is positive. f is the wetted share
    // of dx, counted from x1. For example, z1 = 0, z2 = 2, wl = 1 and dx = 4 give f = 0.5, width 2
    // and area 1.
    const double f = (wl - z1) / (z2 - z1);
    area = f * dx * (wl - z1) / 2.0;
    width = f * dx;
    wetted = DISTANCE(x1, z1, x1 + f * dx, wl);
  } else {
    // The mirror case: the wet part is counted back from x2.
    const double f = (wl - z2) / (z1 - z2);
    area = f * dx * (wl - z2) / 2.0;
    width = f * dx;
    wetted = DISTANCE(x2 - f * dx, wl, x2, z2);
  }
}

void HYD_PARAM2(double x1, double z1, double g1, double x2, double z2, double g2, double wl,
                double& area1, double& area2, double& width1, double& width2, double& wetted1,
                double& wetted2) {
  // Splits the segment at its midpoint, and each half takes its own g.
  const double xm = (x1 + x2) / 2.0;
  const double zm = (z1 + z2) / 2.0;
  HYD_PARAM(x1, z1, xm, zm, wl, g1, area1, width1, wetted1);
  HYD_PARAM(xm, zm, x2, z2, wl, g2, area2, width2, wetted2);
}

double CIRCLE_WIDTH(double r, double d) {
  // For example, r = 1 and d = 1 give width 2.
  if (d > 2.0 * r - kCircleDepthTolerance || d < kCircleDepthTolerance) return 0.0;
  return 2.0 * std::sqrt(r * r - (r - d) * (r - d));
}

}  // namespace vq2::geometry
