// Start-up of the GIS module, its message printer and the small shared helpers.
#include <string>

#include "files/exits.h"
#include "gis/gis.h"
#include "messages/config.h"
#include "platform/console.h"
#include "platform/unit_service.h"
#include "text/numbers.h"

namespace vq2::gis {

// Finishes whatever an earlier start left open, then returns every layer slot, message line,
// projection reference and check flag to its starting value before opening the workspace; the
// table extension goes back to ".tab" on each call.
void gisInitialise(int32_t logUnit, std::string_view simulationName, std::string_view workspaceBase,
                   std::string_view indexBase) {
  // Layers or workspace outputs of an earlier start that are still open are finished and
  // closed first, so that no output loses its final headers and no unit is left behind.
  forget_parent_layers();
  // Unit numbers below 1 mean no unit is assigned, so any positive worUnit, qgsUnit or
  // inputLayersMifUnit, or any layer flagged open, leads to the close.
  bool open = worUnit >= 1 || qgsUnit >= 1 || inputLayersMifUnit >= 1;
  for (const GisLayer& layer : layers) open = open || layer.layerOpen;
  if (open) {
    bool anyClosed = false;
    // Whether anything was closed is not needed here, so the flag is discarded.
    gisCloseAllLayers(anyClosed);
  }
  blank_text(gisDataLine);
  blank_text(gisDataLineLarge);
  gisLogUnit = logUnit;
  for (auto& line : gisMessageLine) blank_text(line);
  // The slots are cleared only after the close, because the open test above reads layerOpen;
  // clearing them first would skip the close.
  for (GisLayer& layer : layers) {
    layer.layerOpen = false;
    blank_text(layer.layerFileName);
    blank_text(layer.layerReadFile);
    layer.layerKind = kFreeSlot;
    layer.layerTrackNo = 0;
    layer.layerObjectCount = 0;
    layer.layerEOF = false;
    layer.layerIsOutput = false;
  }
  refMifCoordSys().clear();
  refPrjLine().clear();
  projectionIsError = false;
  checkMifSaveDate = false;
  saveDateIsError = false;
  mifTableExt() = ".tab";
  gisOpenWorkspace(simulationName, workspaceBase, indexBase);
  trackedLayers.trackedCount = 0;
  for (auto& path : trackedLayers.trackedPath) blank_text(path);
  for (GisLayer& layer : layers) {
    set_default(layer.header);
    for (ShpState& s : layer.shp) set_default(s);
    for (DbfState& d : layer.dbf) set_default(d);
  }
  ignoredObjectLevel = 0;
  ignoredObjectIsError = false;
}

// Writes n blank lines, then the first message line even when it is blank, then each later line
// only if it is not blank after trimming. The same text goes to the console and, when gisLogUnit
// is 1 or more, to the log. For example, n = 1 with only the first line set gives a blank line
// followed by that line.
void gisWriteMessage(int32_t n) {
  const auto print = [n](auto&& write) {
    for (int32_t i = 0; i < n; ++i) write(std::string_view());
    write(trimmed(text_view(gisMessageLine[0])));
    for (int k = 1; k < kMessageLines; ++k) {
      const std::string_view line = trimmed(text_view(gisMessageLine[k]));
      if (!line.empty()) write(line);
    }
  };
  print([](std::string_view s) { platform::console::write(s); });
  if (gisLogUnit < 1) return;
  print([](std::string_view s) { platform::write_text(gisLogUnit, s); });
  platform::flush_unit(gisLogUnit);  // the log on disk holds the whole message
}

// Each call replaces all four lines, so text from an earlier message never carries over into the
// next one.
void gisSetMessage(std::string_view line1, std::string_view line2, std::string_view line3,
                   std::string_view line4) {
  assign_text(gisMessageLine[0], line1);
  assign_text(gisMessageLine[1], line2);
  assign_text(gisMessageLine[2], line3);
  assign_text(gisMessageLine[3], line4);
}

// Prints the message with one blank line before it and then calls files::EXITS.
void gisFatal(std::string_view line1, std::string_view line2, std::string_view line3,
              std::string_view line4) {
  gisSetMessage(line1, line2, line3, line4);
  gisWriteMessage(1);
  files::EXITS();
}

// For example, "please contact" becomes "please contact", a blank, the address from
// messages::supportAddress and a full stop.
std::string with_support(std::string_view text) {
  std::string s(text);
  s += ' ';
  s += messages::supportAddress();
  s += '.';
  return s;
}

void bad_gis_id(std::string_view routine, int32_t gisID) {
  // An id below 1 is shown as 0; one above the table as given, so the line shows what came.
  const std::string id = gisID < 1 ? "0" : text::AINTEGER(gisID);
  files::should_not_be_here(with_support("Should not be here " + std::string(routine) +
                                         "[gisID=" + id + "] - please contact"));
}

void bad_layer_kind(std::string_view routine) {
  files::should_not_be_here(
      with_support("Should not be here [" + std::string(routine) + "] - please contact"), true);
}

// gisID counts from 1, so ids 1 to kMaxLayers map to indices 0 to kMaxLayers-1; any other id is
// reported through bad_gis_id.
GisLayer& checked_layer(int32_t gisID, std::string_view routine) {
  if (gisID < 1 || gisID > kMaxLayers) bad_gis_id(routine, gisID);
  return layers[static_cast<std::size_t>(gisID - 1)];
}

// Leaves the object with no kind flag set, so mif_form_of finds no form for it. ns, nr and ir[0]
// are all set to 1, which gives one part starting at 1.
void gisClearObject(gisO_& object) noexcept {
  object.isNone = false;
  object.isPoint = false;
  object.isLine = false;
  object.isPline = false;
  object.isPlineMultiple = false;
  object.isRegion = false;
  object.isEllipse = false;
  object.isRect = false;
  object.isRoundRect = false;
  object.isSpare = false;
  object.isArc = false;
  object.hasCenter = false;
  object.isText = false;
  object.isMultiPoint = false;
  object.ns = 1;
  object.nr = 1;
  object.ir[0] = 1;
  blank_text(object.typeName);
}

}  // namespace vq2::gis
