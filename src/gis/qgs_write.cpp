// QGIS project output: the header, one map layer block per tracked layer at its first object,
// and the legend at the end of the run. A project that cannot be written does not stop a run:
// the failure is reported once and the file given up (side_output_status).
#include <algorithm>
#include <span>
#include <string>

#include "files/exits.h"
#include "gis/gis.h"
#include "gis/qgs_format.h"
#include "gis/write.h"
#include "paths/paths.h"
#include "platform/system.h"
#include "text/clean.h"

namespace vq2::gis {

void qgsWriteHeader(std::string_view workspaceBase) {
  if (!side_output_usable(qgsUnit)) return;
  LineBatch out(qgsUnit);
  qgs_header_lines(qgs_escaped(corrected_path(trimmed(workspaceBase))), out);
  side_output_status(qgsUnit, out.flush());
}

void gisWriteHeader_qgs(int32_t gisID, int32_t shapeCode, bool keepFileName) {
  const GisLayer& layer = checked_layer(gisID, "gisWriteHeader_qgs");
  if (!side_output_usable(qgsUnit) || layer.layerTrackNo <= 0) return;
  const std::string_view file = trimmed(text_view(layer.layerFileName));
  // A layer being read is shown from the file it reads.
  const std::string_view read = trimmed(text_view(layer.layerReadFile));
  const std::string full = platform::full_path(keepFileName && !read.empty() ? read : file);
  const std::string name(trimmed(paths::FILENAME(file)));
  const std::string ext(trimmed(paths::FILEEXT(full)));

  const QgsShape* shape = qgs_shape(shapeCode);
  if (shape == nullptr)
    files::should_not_be_here(
        with_support("Should not be here [gisWriteHeader_qgs] - please contact"), true);
  std::string datasource = full;
  if (shape->code != 0 && !keepFileName && text::ASAME(ext, ".shp"))
    datasource = std::string(trimmed(paths::FILENAMEPATH(full))) + std::string(shape->splitEnding);

  const double r1 = platform::uniform_random();
  const double r2 = platform::uniform_random();
  const double r3 = platform::uniform_random();
  const QgsColours colours = qgs_colours(shapeCode, r1, r2, r3);
  const QgsStyle style = qgs_style(name, shapeCode);

  LineBatch out(qgsUnit);
  qgs_layer_lines(*shape, style, colours, qgs_identifier(layer.layerTrackNo),
                  qgs_escaped(corrected_path(datasource)),
                  qgs_escaped(name + " " + std::string(shape->suffix)), out);
  side_output_status(qgsUnit, out.flush());
}

void qgsWriteEnd() {
  if (!side_output_usable(qgsUnit)) return;
  const auto listed =
      static_cast<std::size_t>(std::clamp(trackedLayers.trackedCount, 0, kTrackedLayers - 1));
  LineBatch out(qgsUnit);
  qgs_end_lines(std::span<const int32_t>(trackedLayers.trackedKind.data(), listed), out);
  side_output_status(qgsUnit, out.flush());
}

}  // namespace vq2::gis
