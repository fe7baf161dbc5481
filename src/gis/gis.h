// The GIS module's internal interface: start-up and messages, the layer table, reading
// layers, and the hooks between the readers and the writer side. None of it is exported;
// the exit routine reaches it through files::close_gis_layers.
//
// A gisID is a slot number 1 to 100. A routine given a gisID outside 1 to 100 reports the
// internal failure "Should not be here <routine>[gisID=<id>] - please contact ..." (<id> 0
// for an id below 1, the id itself above 100) and ends the run through EXITS (gisCloseLayer
// excepted: it prints a SOFTWARE CHECK line and returns).
//
// Texts are whole blank-padded buffers (trailing blanks ignored unless a routine says
// otherwise); text results are built strings that the caller cuts or pads.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "gis/state.h"
#include "text/fixed.h"

namespace vq2::gis {

// ---- Start-up and messages ----------------------------------------------------------------

// Brings the module state into its initial state, takes the GIS log unit and opens the
// optional workspace, project and input-layer index files (blank bases: none).
void gisInitialise(int32_t logUnit, std::string_view simulationName, std::string_view workspaceBase,
                   std::string_view indexBase);

// Prints n empty lines, then gisMessageLine 1 (also when blank) and the non-blank lines 2
// to 4, each without trailing blanks, on the console and, when gisLogUnit is 1 or more, on
// the GIS log. The lines are left as they are.
void gisWriteMessage(int32_t n);

// Fills gisMessageLine 1 to 4 (lines not given become blank).
void gisSetMessage(std::string_view line1, std::string_view line2 = {}, std::string_view line3 = {},
                   std::string_view line4 = {});
// gisSetMessage, gisWriteMessage(1) and EXITS: the module's fatal numbered message.
[[noreturn]] void gisFatal(std::string_view line1, std::string_view line2 = {},
                           std::string_view line3 = {}, std::string_view line4 = {});

// text, a blank, the support address and a full stop: the end of every request to contact
// support ("... - please contact" or "....  Please contact").
std::string with_support(std::string_view text);

// The console line "Should not be here <name>[gisID=<id>] - please contact <support>." and
// EXITS, for a gisID outside 1 to 100: <id> is 0 for an id below 1, the id itself above 100.
[[noreturn]] void bad_gis_id(std::string_view routine, int32_t gisID);
// An empty console line, "Should not be here [<name>] - please contact <support>." and EXITS,
// for a slot of an unexpected kind.
[[noreturn]] void bad_layer_kind(std::string_view routine);

// The slot of gisID, after the check above (routine names the caller in the failure line).
GisLayer& checked_layer(int32_t gisID, std::string_view routine);

// Sets the fourteen kind flags false, ns, nr and ir[0] to 1 and typeName blank; coordOk and
// ir[1..] keep their values.
void gisClearObject(gisO_& object) noexcept;

// ---- Layer table ----------------------------------------------------------------------------

// Resets a slot's flags (layerOpen, layerTrackNo and layerObjectCount are kept) and records.
void gisInitialiseLayer(int32_t gisID);
// Layer kind of a lower-case extension with its dot (as FILEEXT gives it): kMifLayer,
// kShpLayer or kCsvFormat; any other extension ends the run with ERROR 0252.
int32_t gisFileFormat(std::string_view extension, bool attributeOnly);
// Opens the file into the lowest free slot; mode "I " or "O ". The letters P, L, R select
// the sub-files of an output shapefile. Returns the gisID, 0 when an input shapefile named
// by a letter does not exist.
int32_t gisOpenLayer(std::string_view file, std::string_view letters, std::string_view mode,
                     bool attributeOnly);
// Closes the layer (finishing an output layer's headers) and sets gisID to 0.
void gisCloseLayer(int32_t& gisID);
// Closes every open layer, lowest slot first, then the workspace outputs. anyClosed: at
// least one layer was closed.
void gisCloseAllLayers(bool& anyClosed);
// In a child made by fork, the layers and workspace outputs that the parent opened are the
// parent's (their units are not open in the child): they are forgotten without being
// finished or closed, so the parent's files stay as the parent writes them. Called by the
// routines that open or close layers.
void forget_parent_layers();

// ---- Opening layer files ----------------------------------------------------------------------

void OpenmifFile(std::string_view file, int32_t& mifUnit, int32_t& midUnit, std::string_view mode,
                 bool attributeOnly);
bool OpenshpFile(std::string_view file, std::string_view letter, int32_t& dbfUnit, ShpState& shp,
                 std::string_view mode, bool attributeOnly);
// The shapefile that a shapefile layer named file with these letters reads or writes: the
// file itself when the letters (their first 8 characters) are blank, else the file without
// its extension, "_", the letters and ".shp" (pits.shp with P is pits_P.shp).
std::string letter_shapefile(std::string_view file, std::string_view letters);
// The line upper-cased and left-adjusted, in 1000 characters.
std::string prjNormaliseLine(std::string_view line);

// ---- Reading --------------------------------------------------------------------------------

// Reads the header of an open input layer; leaves every unit at the first object or record.
void gisReadHeader(int32_t gisID);

int32_t gisNumberAttributes(int32_t gisID);
int32_t gisNumberRecords(int32_t gisID);
void gisGotoBeginningOfData(int32_t gisID);
// Finds the next object and stores its type in object; false at the end of the layer.
bool gisObjectType(int32_t gisID, gisO_& object);

// Reads one section of the current object into x and y (1-based vertex i at x[i-1]); the
// usable capacity is the least of capacity and the two array sizes. n: vertices delivered.
void gisReadObject(int32_t gisID, gisO_& object, std::span<double> x, std::span<double> y,
                   int32_t capacity, int32_t& n, double& refX, double& refY, double& angle,
                   double& length, bool readAllVertices);

// Reads the current object's attribute record into line, comma-separated, texts quoted.
// False for a deleted .dbf record and at the .dbf end marker.
bool gisReadRecord(int32_t gisID, const gisO_& object, MutableText line);

// ---- MIF header searches ----------------------------------------------------------------------

bool gisGotoBeginningOfAttributes(int32_t gisID, int32_t& columns);
void gisReadAttributeDefinition(int32_t gisID);
std::string mifCleanCoordSys(std::string_view text);
std::string mifFindCoordSysLine(int32_t unit);
std::string mifReadCoordSysLine(std::string_view fileName);
void mifFindDataLine(int32_t unit);
bool mifFindColumns(int32_t unit, int32_t& columns);
void mifReadColumnDefinition(int32_t unit, MifColumnDefinition& definition);
void mifCopyHeader(int32_t sourceUnit, int32_t targetUnit);

// ---- Writer side, used by the layer table and the readers -----------------------------------
// Defined with the workspace, project and shapefile/dBASE output.

// Opens the workspace and project files (workspace base not blank, else worUnit := -1) and
// the input-layer index pair (index base not blank, else both units := -1), writing their
// headers.
void gisOpenWorkspace(std::string_view simulationName, std::string_view workspaceBase,
                      std::string_view indexBase);
// The tracking step of gisOpenLayer: sets layers[gisID-1].layerTrackNo and, for an input
// layer, may write a workspace line and an index record. mode "I " or "O "; extension as
// FILEEXT gives it.
void gisTrackLayer(std::string_view file, std::string_view mode, int32_t gisID,
                   std::string_view extension);
// Closes the workspace, index and project files.
void gisCloseWorkspace();
// Adds the layer's map layer block to the project file (when one is open).
void gisWriteHeader_qgs(int32_t gisID, int32_t shapeCode, bool keepFileName);
// Finishes the shapefile and dBASE headers of an output layer.
void gisWriteEoF(int32_t gisID);

}  // namespace vq2::gis
