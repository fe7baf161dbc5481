/*
 * Defines the GIS module's single instance of static data and the defaults that reset a slot's
 * records. The plain globals are zero-filled at load. Each string setting is a function-local
 * reference to a lasting object, made at its first call and kept until unload, so a host's static
 * initialisers and exit-time code can use it.
 */
#include "gis/state.h"
#include "platform/lasting.h"

namespace vq2::gis {

int32_t gisLogUnit;
int32_t ignoredObjectLevel;
bool ignoredObjectIsError;
std::string& mifTableExt() {
  static std::string& text = lasting<std::string>();
  return text;
}
std::string& refMifCoordSys() {
  static std::string& text = lasting<std::string>();
  return text;
}
std::string& refPrjLine() {
  static std::string& text = lasting<std::string>();
  return text;
}
bool projectionIsError;
bool checkMifSaveDate;
bool saveDateIsError;
std::string& outputMifCoordSys() {
  static std::string& text = lasting<std::string>();
  return text;
}
std::string& outputPrjText() {
  static std::string& text = lasting<std::string>();
  return text;
}

std::array<Text<kGisLine>, kMessageLines> gisMessageLine;

std::array<GisLayer, kMaxLayers> layers;

GisVertexBuffer gisVertexBuffer;
Text<kDataLine> gisDataLine;
Text<kDataLineLarge> gisDataLineLarge;
GisOutputHeader gisOutputHeader;
MifColumnDefinition mifColumnDefinition;

TrackedLayers trackedLayers;
int32_t worUnit;
int32_t qgsUnit;
int32_t inputLayersMifUnit;
int32_t inputLayersMidUnit;

void set_default(GisLayerHeader& h) noexcept {
  blank_text(h.mifLine);
  blank_text(h.mifLineRest);
  h.mifUnit = 0;
  h.midUnit = 0;
  blank_text(h.mifStyleLine1);
  blank_text(h.mifStyleLine2);
  h.mifNAttributes = 0;
  h.mifShapeCode = 0;
  for (auto& t : h.mifAttributeName) blank_text(t);
  for (auto& t : h.mifAttributeType) blank_text(t);
}

// Value-initialising zeroes every field, units included. The box then gets maximum below minimum,
// which marks it as empty.
void set_default(ShpState& s) noexcept {
  s = ShpState{};
  s.shpXMin = 0.0;
  s.shpYMin = 0.0;
  s.shpXMax = -1.0;
  s.shpYMax = -1.0;
}

// Type letters are filled with blanks, not left as NUL like the zero-filled load state.
void set_default(DbfState& d) noexcept {
  d.dbfUnit = 0;
  d.dbfHeaderRecords = 0;
  d.dbfRecordCount = 0;
  d.dbfNFields = 0;
  d.dbfRecordLength = 0;
  d.dbfFieldLength.fill(0);
  d.dbfFieldDecimals.fill(0);
  for (auto& t : d.dbfFieldName) blank_text(t);
  d.dbfFieldType.fill(' ');
}

}  // namespace vq2::gis
