// The side outputs that list the layers of a run: the tracked-layer list, the MapInfo
// workspace (.wor) and the input-layer index (.mif/.mid pair). The project file is written
// by qgs_write.cpp.
#include <algorithm>
#include <string>
#include <vector>

#include "files/units.h"
#include "gis/gis.h"
#include "gis/write.h"
#include "paths/paths.h"
#include "platform/fields.h"
#include "platform/lasting.h"
#include "platform/system.h"
#include "platform/unit_service.h"
#include "text/clean.h"

namespace vq2::gis {

namespace {

constexpr int32_t kTextRecord = 80;

// The side outputs given up after a failed write or close; made at their first use and kept
// until the library is unloaded, so that a host's exit-time calls find them intact.
std::vector<int32_t>& given_up_units() {
  static std::vector<int32_t>& units = lasting<std::vector<int32_t>>();
  return units;
}

bool given_up(int32_t unit) {
  const std::vector<int32_t>& units = given_up_units();
  return std::ranges::find(units, unit) != units.end();
}

// The report of a side output that cannot be written, on the console and in the GIS log.
void report_side_failure(std::string_view name, int status) {
  gisSetMessage("Unable to write to \"" + std::string(name) +
                "\": " + platform::status_text(status) +
                ".  The file is incomplete; the run goes on without it.");
  gisWriteMessage(1);
}

void write_line(int32_t unit, std::string_view line) {
  if (side_output_usable(unit)) side_output_status(unit, platform::write_text(unit, line));
}

// Closes a side output; a failure not reported before is reported now.
void close_side_output(int32_t& unit) {
  const int32_t u = unit;
  const std::string name = platform::unit_name(u);
  const int status = files::CLOSER(unit);
  if (status != platform::kOk && !given_up(u)) report_side_failure(name, status);
  std::erase(given_up_units(), u);
}

// The workspace line of a new input entry: a table to open when the layer is a .mif/.mid
// export of a MapInfo table that exists beside it, else a comment naming the layer file.
void write_workspace_line(std::string_view key, std::string_view extension) {
  std::string line;
  if (extension.starts_with(".mi")) {
    const std::string table = std::string(key) + ".tab";
    if (platform::file_exists(table)) {
      line = "Open Table \"" + corrected_path(table) + "\"";
    } else {
      line = "! .mif/.mid Layer with no .tab Layer \"" +
             corrected_path(std::string(key) + std::string(extension)) + "\"";
    }
  } else {
    line = "! Non-MapInfo .tab Layer \"" +
           corrected_path(std::string(key) + std::string(extension)) + "\"";
  }
  write_line(worUnit, line);
}

}  // namespace

bool side_output_usable(int32_t unit) { return unit >= 1 && !given_up(unit); }

void side_output_status(int32_t unit, int status) {
  if (status == platform::kOk || given_up(unit)) return;
  given_up_units().push_back(unit);
  platform::discard_output(unit);
  report_side_failure(platform::unit_name(unit), status);
}

std::string corrected_path(std::string_view path) {
  std::string buffer(path);
  return std::string(trimmed(paths::CORRECTSLASH(buffer)));
}

void gisOpenWorkspace(std::string_view simulationName, std::string_view workspaceBase,
                      std::string_view indexBase) {
  given_up_units().clear();
  if (!is_blank(workspaceBase)) {
    const std::string base(trimmed(workspaceBase));
    files::OPENFREE(worUnit, "O ", base + ".wor", kTextRecord);
    write_line(worUnit, "!Workspace");
    write_line(worUnit, "!Version 600");
    write_line(worUnit, "!Charset WindowsLatin1");
    write_line(worUnit, "!Contains GIS input layers from ORVANE simulation " +
                            std::string(trimmed(simulationName)));
    files::OPENFREE(qgsUnit, "O ", base + ".qgs", kTextRecord);
    qgsWriteHeader(workspaceBase);
  } else {
    worUnit = -1;
  }
  if (!is_blank(indexBase)) {
    const std::string base(trimmed(indexBase));
    files::OPENFREE(inputLayersMifUnit, "O ", base + "_input_layers.mif", kTextRecord);
    files::OPENFREE(inputLayersMidUnit, "O ", base + "_input_layers.mid", kTextRecord);
    constexpr std::string_view header[] = {
        "Version 300",
        "Charset \"WindowsLatin1\"",
        "Delimiter \",\"",
        "Columns 3",
        "  ID Integer",
        "  Open_ID Integer",
        "  Layer Char(254)",
        "Data",
        "",
    };
    for (const std::string_view line : header) write_line(inputLayersMifUnit, line);
  } else {
    inputLayersMifUnit = -1;
    inputLayersMidUnit = -1;
  }
}

void gisTrackLayer(std::string_view file, std::string_view mode, int32_t gisID,
                   std::string_view extension) {
  GisLayer& layer = checked_layer(gisID, "gisTrackLayer");
  const bool output = cut(mode, 2) == "O ";
  const std::string key(
      trimmed(cut(paths::FILENAMEPATH(platform::full_path(trimmed(file))), kGisLine)));
  const std::string ext(trimmed(extension));

  TrackedLayers& t = trackedLayers;
  const int32_t listed = std::clamp(t.trackedCount, 0, kTrackedLayers - 1);
  for (int32_t k = 1; k <= listed; ++k) {
    if (text::ASAME(text_view(t.trackedPath[static_cast<std::size_t>(k - 1)]), key)) {
      layer.layerTrackNo = -k;
      return;
    }
  }
  t.trackedCount = std::min(t.trackedCount + 1, kTrackedLayers);
  if (t.trackedCount < kTrackedLayers) {
    const auto entry = static_cast<std::size_t>(t.trackedCount - 1);
    assign_text(t.trackedPath[entry], key);
    t.trackedKind[entry] = output ? -3 : -1;
    if (!output && worUnit >= 1) write_workspace_line(key, ext);
  } else {
    gisSetMessage(
        "WARNING 0317 - Exceeded limit of input GIS layers that can be tracked (layer "
        "referencing may not be complete).");
    gisWriteMessage(0);
    t.trackedCount = kTrackedLayers;
  }
  layer.layerTrackNo = t.trackedCount;
  if (!output && inputLayersMifUnit >= 1) {
    write_line(inputLayersMifUnit, "none");
    write_line(inputLayersMidUnit, platform::format_i(layer.layerTrackNo, 5) + "," +
                                       platform::format_i(gisID, 5) + ", \"" + key + ext + "\"");
  }
}

void gisCloseWorkspace() {
  if (worUnit >= 1) close_side_output(worUnit);
  if (inputLayersMifUnit >= 1) {
    close_side_output(inputLayersMifUnit);
    close_side_output(inputLayersMidUnit);
  }
  if (qgsUnit <= 0) return;
  qgsWriteEnd();
  close_side_output(qgsUnit);
}

}  // namespace vq2::gis
