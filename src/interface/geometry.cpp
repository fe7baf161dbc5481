// Exported entry points of the geometry routines.
#include "geometry/geometry.h"
#include "interface/abi.h"

using namespace vq2;
using abi::value;

extern "C" {

// ---- Primitives ----

VQ2_API double ANGLE2D(const double* x1, const double* y1, const double* x2, const double* y2,
                       const double* x3, const double* y3, const double* x4, const double* y4) {
  // Every coordinate arrives by pointer and is read once through value, which this file imports
  // unqualified; the eight values are forwarded in the same x1, y1 to x4, y4 order.
  return abi::call([&] {
    return geometry::ANGLE2D(value(x1), value(y1), value(x2), value(y2), value(x3), value(y3),
                             value(x4), value(y4));
  });
}
// Two points as four values, forwarded unchanged; the double result is returned through abi::call.
VQ2_API double DISTANCE(const double* x1, const double* y1, const double* x2, const double* y2) {
  return abi::call([&] { return geometry::DISTANCE(value(x1), value(y1), value(x2), value(y2)); });
}
// Same signature as DISTANCE, but it forwards to geometry::DISTANCE_8 rather than to DISTANCE.
VQ2_API double DISTANCE_8(const double* x1, const double* y1, const double* x2, const double* y2) {
  return abi::call(
      [&] { return geometry::DISTANCE_8(value(x1), value(y1), value(x2), value(y2)); });
}
// x, y, xo and yo are all viewed through abi::array with the same count n, so each output array
// must have room for as many elements as the inputs; x0, y0 and a are single values.
VQ2_API void GEO_SHIFT(const double* x, const double* y, const int32_t* n, const double* x0,
                       const double* y0, const double* a, double* xo, double* yo) {
  abi::call([&] {
    geometry::GEO_SHIFT(abi::array(x, n), abi::array(y, n), value(x0), value(y0), value(a),
                        abi::array(xo, n), abi::array(yo, n));
  });
}
// The n points in x and y are read as arrays; s, jlim and ilim are scalars, and the eight results,
// four integers then four doubles, come back through abi::out.
VQ2_API void SET_SUB_GRID_AREA(const double* x, const double* y, const int32_t* n, const double* s,
                               const int32_t* jlim, const int32_t* ilim, int32_t* jmin,
                               int32_t* imin, int32_t* jmax, int32_t* imax, double* xmin,
                               double* ymin, double* xmax, double* ymax) {
  abi::call([&] {
    geometry::SET_SUB_GRID_AREA(abi::array(x, n), abi::array(y, n), value(s), value(jlim),
                                value(ilim), abi::out(jmin), abi::out(imin), abi::out(jmax),
                                abi::out(imax), abi::out(xmin), abi::out(ymin), abi::out(xmax),
                                abi::out(ymax));
  });
}
// tol is forwarded as a fifth scalar; the integer result comes back as the return value.
VQ2_API int32_t SAME_POINT(const double* x1, const double* y1, const double* x2, const double* y2,
                           const double* tol) {
  return abi::call(
      [&] { return geometry::SAME_POINT(value(x1), value(y1), value(x2), value(y2), value(tol)); });
}
// Same arguments as SAME_POINT, forwarded to geometry::SAME_POINT_8.
VQ2_API int32_t SAME_POINT_8(const double* x1, const double* y1, const double* x2, const double* y2,
                             const double* tol) {
  return abi::call([&] {
    return geometry::SAME_POINT_8(value(x1), value(y1), value(x2), value(y2), value(tol));
  });
}
// SAME_SIDE returns a double, not an integer, although it takes the same eight coordinates as the
// intersection tests below.
VQ2_API double SAME_SIDE(const double* x1, const double* y1, const double* x2, const double* y2,
                         const double* x3, const double* y3, const double* x4, const double* y4) {
  return abi::call([&] {
    return geometry::SAME_SIDE(value(x1), value(y1), value(x2), value(y2), value(x3), value(y3),
                               value(x4), value(y4));
  });
}
// The _8 counterpart of SAME_SIDE, also returning a double.
VQ2_API double SAME_SIDE_8(const double* x1, const double* y1, const double* x2, const double* y2,
                           const double* x3, const double* y3, const double* x4, const double* y4) {
  return abi::call([&] {
    return geometry::SAME_SIDE_8(value(x1), value(y1), value(x2), value(y2), value(x3), value(y3),
                                 value(x4), value(y4));
  });
}
// Two points followed by the tested point xp, yp; only an _8 form of this routine is exported in
// this file.
VQ2_API int32_t POINT_POSITION_8(const double* x1, const double* y1, const double* x2,
                                 const double* y2, const double* xp, const double* yp) {
  return abi::call([&] {
    return geometry::POINT_POSITION_8(value(x1), value(y1), value(x2), value(y2), value(xp),
                                      value(yp));
  });
}
// Same argument shape as POINT_POSITION_8, forwarded to geometry::INTERSECT_POINT.
VQ2_API int32_t INTERSECT_POINT(const double* x1, const double* y1, const double* x2,
                                const double* y2, const double* xp, const double* yp) {
  return abi::call([&] {
    return geometry::INTERSECT_POINT(value(x1), value(y1), value(x2), value(y2), value(xp),
                                     value(yp));
  });
}
// Eight coordinates in and an integer out; INTERSECT_LINE, its _8, _V2 and _V2_8 forms all share
// this signature and differ only in the geometry routine they forward to.
VQ2_API int32_t INTERSECT_LINE(const double* x1, const double* y1, const double* x2,
                               const double* y2, const double* x3, const double* y3,
                               const double* x4, const double* y4) {
  return abi::call([&] {
    return geometry::INTERSECT_LINE(value(x1), value(y1), value(x2), value(y2), value(x3),
                                    value(y3), value(x4), value(y4));
  });
}
// Forwards to geometry::INTERSECT_LINE_8 with the same eight values.
VQ2_API int32_t INTERSECT_LINE_8(const double* x1, const double* y1, const double* x2,
                                 const double* y2, const double* x3, const double* y3,
                                 const double* x4, const double* y4) {
  return abi::call([&] {
    return geometry::INTERSECT_LINE_8(value(x1), value(y1), value(x2), value(y2), value(x3),
                                      value(y3), value(x4), value(y4));
  });
}
// Forwards to geometry::INTERSECT_LINE_V2 with the same eight values.
VQ2_API int32_t INTERSECT_LINE_V2(const double* x1, const double* y1, const double* x2,
                                  const double* y2, const double* x3, const double* y3,
                                  const double* x4, const double* y4) {
  return abi::call([&] {
    return geometry::INTERSECT_LINE_V2(value(x1), value(y1), value(x2), value(y2), value(x3),
                                       value(y3), value(x4), value(y4));
  });
}
// Forwards to geometry::INTERSECT_LINE_V2_8 with the same eight values.
VQ2_API int32_t INTERSECT_LINE_V2_8(const double* x1, const double* y1, const double* x2,
                                    const double* y2, const double* x3, const double* y3,
                                    const double* x4, const double* y4) {
  return abi::call([&] {
    return geometry::INTERSECT_LINE_V2_8(value(x1), value(y1), value(x2), value(y2), value(x3),
                                         value(y3), value(x4), value(y4));
  });
}
// Like INTERSECT_LINE but with two more outputs, xi and yi, written through abi::out; the integer
// result is returned alongside them.
VQ2_API int32_t INTERSECTION_POINT(const double* x1, const double* y1, const double* x2,
                                   const double* y2, const double* x3, const double* y3,
                                   const double* x4, const double* y4, double* xi, double* yi) {
  return abi::call([&] {
    return geometry::INTERSECTION_POINT(value(x1), value(y1), value(x2), value(y2), value(x3),
                                        value(y3), value(x4), value(y4), abi::out(xi),
                                        abi::out(yi));
  });
}
// The _8 counterpart, with the same ten arguments handled the same way.
VQ2_API int32_t INTERSECTION_POINT_8(const double* x1, const double* y1, const double* x2,
                                     const double* y2, const double* x3, const double* y3,
                                     const double* x4, const double* y4, double* xi, double* yi) {
  return abi::call([&] {
    return geometry::INTERSECTION_POINT_8(value(x1), value(y1), value(x2), value(y2), value(x3),
                                          value(y3), value(x4), value(y4), abi::out(xi),
                                          abi::out(yi));
  });
}
// Two components in, one double out.
VQ2_API double VECTOR_MAGNITUDE(const double* vx, const double* vy) {
  return abi::call([&] { return geometry::VECTOR_MAGNITUDE(value(vx), value(vy)); });
}

// ---- Hydraulic section parameters ----

VQ2_API void HYD_PARAM(const double* x1, const double* z1, const double* x2, const double* z2,
                       const double* wl, const double* g, double* area, double* width,
                       double* wetted) {
  // Two points plus the scalars wl and g go in; area, width and wetted come back through abi::out,
  // and nothing is returned.
  abi::call([&] {
    geometry::HYD_PARAM(value(x1), value(z1), value(x2), value(z2), value(wl), value(g),
                        abi::out(area), abi::out(width), abi::out(wetted));
  });
}
VQ2_API void HYD_PARAM2(const double* x1, const double* z1, const double* g1, const double* x2,
                        const double* z2, const double* g2, const double* wl, double* area1,
                        double* area2, double* width1, double* width2, double* wetted1,
                        double* wetted2) {
  // Takes g1 and g2 in place of HYD_PARAM's single g and returns each of the three results twice,
  // as a 1 and a 2 value, all through abi::out.
  abi::call([&] {
    geometry::HYD_PARAM2(value(x1), value(z1), value(g1), value(x2), value(z2), value(g2),
                         value(wl), abi::out(area1), abi::out(area2), abi::out(width1),
                         abi::out(width2), abi::out(wetted1), abi::out(wetted2));
  });
}
// Two scalars in, one double out.
VQ2_API double CIRCLE_WIDTH(const double* r, const double* d) {
  return abi::call([&] { return geometry::CIRCLE_WIDTH(value(r), value(d)); });
}

// ---- Point in polygon and interpolation ----

VQ2_API int32_t INSIDE_POLYGON(const double* x, const double* y, const double* px, const double* py,
                               const int32_t* n, const double* xmin, const int32_t* pend,
                               const int32_t* np) {
  // px and py are read as n-element arrays, while pend is a separate array of np integers; xmin is
  // a scalar passed between them.
  return abi::call([&] {
    return geometry::INSIDE_POLYGON(value(x), value(y), abi::array(px, n), abi::array(py, n),
                                    value(xmin), abi::array(pend, np));
  });
}
VQ2_API int32_t INSIDE_POLYGON_8(const double* x, const double* y, const double* px,
                                 const double* py, const int32_t* n, const double* xmin,
                                 const int32_t* pend, const int32_t* np) {
  return abi::call([&] {
    // The _8 counterpart, with identical argument handling.
    return geometry::INSIDE_POLYGON_8(value(x), value(y), abi::array(px, n), abi::array(py, n),
                                      value(xmin), abi::array(pend, np));
  });
}
VQ2_API int32_t INTERPOLATE_TRIANGLE(const double* x, const double* y, const double* tx,
                                     const double* ty, const double* tz, double* z) {
  return abi::call([&] {
    // abi::fixed<3> views tx, ty and tz as three-element arrays, so each must hold three values; z
    // is written through abi::out and the integer result is returned.
    return geometry::INTERPOLATE_TRIANGLE(value(x), value(y), abi::fixed<3>(tx), abi::fixed<3>(ty),
                                          abi::fixed<3>(tz), abi::out(z));
  });
}
VQ2_API int32_t INTERPOLATE_TRIANGLE_8(const double* x, const double* y, const double* tx,
                                       const double* ty, const double* tz, double* z) {
  return abi::call([&] {
    return geometry::INTERPOLATE_TRIANGLE_8(value(x), value(y), abi::fixed<3>(tx),
                                            abi::fixed<3>(ty), abi::fixed<3>(tz), abi::out(z));
  });
}
// Same inputs as INTERPOLATE_TRIANGLE but no return value; only z comes back.
VQ2_API void INTERPOLATE_TRIANGLE_NO_CHECKS(const double* x, const double* y, const double* tx,
                                            const double* ty, const double* tz, double* z) {
  abi::call([&] {
    geometry::INTERPOLATE_TRIANGLE_NO_CHECKS(value(x), value(y), abi::fixed<3>(tx),
                                             abi::fixed<3>(ty), abi::fixed<3>(tz), abi::out(z));
  });
}
VQ2_API int32_t INTERPOLATE_ELEMENT_8(const double* x, const double* y, const double* ex,
                                      const double* ey, const double* ez, const int32_t* n,
                                      const double* xmin, double* z) {
  // ex, ey and ez are all sized by the same n; xmin is a scalar and z the single output.
  return abi::call([&] {
    return geometry::INTERPOLATE_ELEMENT_8(value(x), value(y), abi::array(ex, n), abi::array(ey, n),
                                           abi::array(ez, n), value(xmin), abi::out(z));
  });
}

}  // extern "C"
