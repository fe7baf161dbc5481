// QGIS project output (.qgs, the XML project format of QGIS 1.8): the header, one map layer
// block with its style per layer, and the end with the legend, as text lines. The routines
// that write them to the project file are in qgs_write.cpp; these builders touch no file and
// no module state.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "gis/line_batch.h"

namespace vq2::gis {

// The words a shape code selects. Code 0 (a layer of unknown or mixed geometry) uses only
// the name suffix.
struct QgsShape {
  int32_t code;
  std::string_view geometry;
  std::string_view symbolType;
  std::string_view layerClass;
  std::string_view suffix;
  std::string_view splitEnding;  // ending of the datasource of a split output .shp
};
// The words of the code, or null for a code other than 0, 1, 3, 5 and 8.
const QgsShape* qgs_shape(int32_t code);

enum class QgsStyle { Network, GridCheck, Point, Line, Plain, Region };

// The style of a layer of the shape code (1, 3, 5 or 8) whose file name, without folder
// and extension, is name: network lines (name holding "nwk"), grid checks (name holding
// "grd_check"), then by the code.
QgsStyle qgs_style(std::string_view name, int32_t code);

// The two colour texts of a block drawn from three uniform numbers in [0, 1).
struct QgsColours {
  std::string dark;
  std::string light;
};
QgsColours qgs_colours(int32_t code, double r1, double r2, double r3);

// The identifier of tracked entry k: 17 digits, zero-filled.
std::string qgs_identifier(int32_t k);

// Text for the element content of the project: "&", "<" and ">" become entities, so that a
// name holding them still gives a well-formed file. Other texts are unchanged.
std::string qgs_escaped(std::string_view text);

// The header: the project element, the title and the start of the layer list.
void qgs_header_lines(std::string_view title, LineBatch& out);

// One map layer block. identifier, datasource and layerName are written as given.
void qgs_layer_lines(const QgsShape& shape, QgsStyle style, const QgsColours& colours,
                     std::string_view identifier, std::string_view datasource,
                     std::string_view layerName, LineBatch& out);

// The end of the layer list, the legend and the end of the project. kinds[k - 1] is the
// kind of tracked entry k: entries of kind -1 or 1 are listed as input layers (checked),
// those of kind -3 or 3 as output layers (unchecked).
void qgs_end_lines(std::span<const int32_t> kinds, LineBatch& out);

}  // namespace vq2::gis
