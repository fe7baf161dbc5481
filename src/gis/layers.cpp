// The layer table: resetting a slot, the layer kind of an extension, opening a layer into
// the lowest free slot, closing one layer and closing them all (also from the exit routine).
#include <string>

#include "files/exits.h"
#include "files/notes.h"
#include "files/units.h"
#include "gis/gis.h"
#include "gis/write.h"
#include "paths/paths.h"
#include "platform/console.h"
#include "platform/system.h"
#include "platform/unit_service.h"
#include "text/numbers.h"

namespace vq2::gis {

namespace {

// One line on the console and, when the GIS log is open, on the log.
void console_and_log(std::string_view text) {
  platform::console::write(text);
  files::log_text(gisLogUnit, text);
}

// The name without trailing blanks, passed through CORRECTSLASH, as the progress lines show it.
std::string shown_name(std::string_view name) {
  std::string s(trimmed(name));
  return std::string(trimmed(paths::CORRECTSLASH(MutableText(s.data(), s.size()))));
}

bool is_mode(std::string_view mode, std::string_view code) { return padded(mode, 2) == code; }

int64_t g_owner = 0;  // the process whose layers and workspace outputs the tables hold

}  // namespace

void forget_parent_layers() {
  const int64_t self = platform::process_id();
  if (g_owner == self) return;
  if (g_owner != 0) {
    for (int32_t i = 1; i <= kMaxLayers; ++i) {
      GisLayer& layer = layers[static_cast<std::size_t>(i - 1)];
      if (!layer.layerOpen) continue;
      gisInitialiseLayer(i);
      layer.layerOpen = false;
    }
    for (int32_t* unit : {&worUnit, &qgsUnit, &inputLayersMifUnit, &inputLayersMidUnit})
      if (*unit >= 1) *unit = 0;
  }
  g_owner = self;
}

void gisInitialiseLayer(int32_t gisID) {
  GisLayer& layer = checked_layer(gisID, "gisInitialiseLayer");
  layer.layerKind = kFreeSlot;
  blank_text(layer.layerFileName);
  blank_text(layer.layerReadFile);
  layer.layerEOF = false;
  layer.layerIsOutput = false;
  layer.mifPass = {};
  set_default(layer.header);
  for (ShpState& s : layer.shp) set_default(s);
  for (DbfState& d : layer.dbf) set_default(d);
}

int32_t gisFileFormat(std::string_view extension, bool attributeOnly) {
  const std::string_view ext = trimmed(extension);
  if (ext == ".mif" || ext == ".mid" || ext.empty()) return kMifLayer;
  if (ext == ".shp" || (ext == ".dbf" && attributeOnly)) return kShpLayer;
  if (ext == ".csv" && attributeOnly) return kCsvFormat;
  gisFatal("ERROR 0252 - " + std::string(ext) + " is not a supported GIS file format.");
}

int32_t gisOpenLayer(std::string_view file, std::string_view letters, std::string_view mode,
                     bool attributeOnly) {
  forget_parent_layers();
  console_and_log("Opening GIS Layer: " + shown_name(file));
  int32_t slot = 0;
  for (int32_t i = 1; i <= kMaxLayers && slot == 0; ++i)
    if (!layers[static_cast<std::size_t>(i - 1)].layerOpen) slot = i;
  if (slot == 0)
    gisFatal("ERROR 0251 - Cannot have more than " + text::AINTEGER(kMaxLayers) +
             " GIS layers open at once.");
  console_and_log("GIS Layer assigned ID of " + text::AINTEGER(slot));
  gisInitialiseLayer(slot);
  GisLayer& layer = layers[static_cast<std::size_t>(slot - 1)];
  const std::string extension(trimmed(cut(paths::FILEEXT(file), 16)));
  layer.layerKind = gisFileFormat(extension, attributeOnly);
  const bool output = is_mode(mode, "O ");
  if (!output && !is_mode(mode, "I "))
    files::should_not_be_here(with_support("Should not be here [OpenGIS] - please contact"), true);
  layer.layerIsOutput = output;
  // An input shapefile named with a letter reads the file of that letter: the layer is
  // tracked, listed and shown in the project under that name.
  const std::string readFile = !output && layer.layerKind == kShpLayer && !attributeOnly
                                   ? letter_shapefile(file, letters)
                                   : std::string(trimmed(file));
  gisTrackLayer(readFile, mode, slot, extension);

  int32_t result = 0;
  GisLayerHeader& h = layer.header;
  switch (layer.layerKind) {
    case kMifLayer:
      OpenmifFile(file, h.mifUnit, h.midUnit, mode, attributeOnly);
      result = slot;
      h.mifShapeCode = 0;
      if (output && len_trim(letters) == 1) {
        switch (letters[0]) {
          case 'P':
          case 'p':
            h.mifShapeCode = 1;
            break;
          case 'L':
          case 'l':
            h.mifShapeCode = 3;
            break;
          case 'R':
          case 'r':
            h.mifShapeCode = 5;
            break;
          default:
            break;
        }
      }
      break;
    case kShpLayer:
      if (output) {
        // Sub-files by letter: P points (header type 1), L lines (3), R regions (5). A letter
        // given again selects a sub-file that is open already and is passed over.
        std::array<bool, kSubFiles> opened{};
        for (std::size_t i = 0; i < len_trim(letters); ++i) {
          int k = 0, type = 0;
          switch (letters[i]) {
            case 'P':
            case 'p':
              k = 1;
              type = 1;
              break;
            case 'L':
            case 'l':
              k = 2;
              type = 3;
              break;
            case 'R':
            case 'r':
              k = 3;
              type = 5;
              break;
            default:
              files::should_not_be_here(
                  with_support("Should not be here [OpenshpFileType] - please contact"), true);
          }
          if (opened[k - 1]) continue;
          opened[k - 1] = true;
          layer.shp[k - 1].shpHeaderType = type;
          OpenshpFile(file, letters.substr(i, 1), layer.dbf[k - 1].dbfUnit, layer.shp[k - 1], mode,
                      attributeOnly);
        }
        result = slot;
      } else {
        result = OpenshpFile(file, letters, layer.dbf[0].dbfUnit, layer.shp[0], mode, attributeOnly)
                     ? slot
                     : 0;
      }
      break;
    case kCsvFormat:
      h.mifUnit = 0;
      files::OPENFREE(h.midUnit, cut(padded(mode, 2), 2), trimmed(file), 80);
      result = slot;
      layer.layerKind = kMifLayer;
      break;
    default:
      files::should_not_be_here(with_support("Should not be here [gisOpenLayer] - please contact"),
                                true);
  }
  if (result != 0) {
    layer.layerOpen = true;
    assign_text(layer.layerFileName, trimmed(file));
    assign_text(layer.layerReadFile, readFile);
  } else {
    layer.layerKind = kFreeSlot;
  }
  return result;
}

void gisCloseLayer(int32_t& gisID) {
  if (gisID < 1 || gisID > kMaxLayers) {
    console_and_log(with_support(
        "SOFTWARE CHECK - Trying to close a GIS Layer that's not open.  Please contact"));
    return;
  }
  GisLayer& layer = layers[static_cast<std::size_t>(gisID - 1)];
  console_and_log("");
  console_and_log("Closing GIS Layer " + text::AINTEGER(gisID) + " [" +
                  shown_name(text_view(layer.layerFileName)) + "]...");
  // The slot counts as closed from here on: a write error met while the layer is finished
  // ends the run through EXITS, which must not finish the same layer again.
  layer.layerOpen = false;
  const int32_t id = gisID;
  const bool output = layer.layerIsOutput;
  // What an output unit still holds is written when it is closed; the first unit that
  // cannot be written gives the numbered error of its file once every unit is closed.
  std::string failure;
  const auto close = [&](int32_t& unit, auto&& error) {
    if (unit > 0 && files::CLOSER(unit) != platform::kOk && output && failure.empty())
      failure = error();
  };
  if (layer.layerKind == kMifLayer) {
    if (output) gisWriteEoF(id);
    close(layer.header.mifUnit, [] { return std::string(kMifObjectError); });
    close(layer.header.midUnit, [id] { return mid_record_error(id); });
  } else if (layer.layerKind == kShpLayer) {
    // An output layer is finished when any sub-file is open, an attribute-only one (only its
    // .dbf open) included.
    bool any_open = false;
    for (int k = 0; k < kSubFiles; ++k)
      any_open = any_open || layer.shp[k].shpUnitLE > 0 || layer.dbf[k].dbfUnit > 0;
    if (output && any_open) gisWriteEoF(id);
    for (int k = 0; k < kSubFiles; ++k) {
      ShpState& s = layer.shp[k];
      for (int32_t* unit : {&s.shpUnitLE, &s.shpUnitBE, &s.shxUnitLE, &s.shxUnitBE, &s.prjUnit,
                            &layer.dbf[k].dbfUnit})
        close(*unit, [] { return std::string(kFinalRewriteError); });
    }
  } else {
    files::should_not_be_here(with_support("Should not be here [gisCloseLayer] - please contact"),
                              true);
  }
  layer.layerEOF = true;
  layer.layerIsOutput = false;
  layer.layerKind = kFreeSlot;
  layer.layerObjectCount = 0;
  gisID = 0;
  if (!failure.empty()) gisFatal(failure);
}

void gisCloseAllLayers(bool& anyClosed) {
  forget_parent_layers();
  console_and_log("");
  console_and_log("Closing any unclosed GIS layers...");
  anyClosed = false;
  for (int32_t i = 1; i <= kMaxLayers; ++i) {
    if (!layers[static_cast<std::size_t>(i - 1)].layerOpen) continue;
    int32_t id = i;
    gisCloseLayer(id);
    anyClosed = true;
  }
  console_and_log("");
  gisCloseWorkspace();
}

}  // namespace vq2::gis

namespace vq2::files {

// The GIS close of the exit routine.
void close_gis_layers() {
  bool any = false;
  gis::gisCloseAllLayers(any);
}

}  // namespace vq2::files
