// Stand-ins for the writer side of the module (workspace, index and project outputs, the
// final header rewrite of output shapefiles) until it is built: no workspace output is
// written and output layers are closed without a final rewrite.
#include "gis/gis.h"

namespace vq2::gis {

void gisOpenWorkspace(std::string_view, std::string_view workspaceBase,
                      std::string_view indexBase) {
  if (is_blank(workspaceBase)) worUnit = -1;
  if (is_blank(indexBase)) {
    inputLayersMifUnit = -1;
    inputLayersMidUnit = -1;
  }
}

void gisTrackLayer(std::string_view, std::string_view, int32_t gisID, std::string_view) {
  layers[static_cast<std::size_t>(gisID - 1)].layerTrackNo = 0;
}

void gisCloseWorkspace() {}

void gisWriteHeader_qgs(int32_t, int32_t, bool) {}

void gisWriteEoF(int32_t) {}

}  // namespace vq2::gis
