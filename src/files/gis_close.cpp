// The GIS layer close run by EXITS. There is no GIS layer table yet, so there is nothing to
// close; the GIS module replaces this file with its own definition, which closes every open
// layer (finishing the shapefile and dBASE headers) and the workspace outputs.
#include "files/exits.h"

namespace vq2::files {

void close_gis_layers() {}

}  // namespace vq2::files
