// Opening the files of a layer: the .mif/.mid pair with its projection and save-date checks,
// and one shapefile (.shp and .shx on two units each, one per byte order, the .prj checked
// or written, the .dbf).
#include <string>

#include "files/exits.h"
#include "files/savedate.h"
#include "files/units.h"
#include "gis/gis.h"
#include "messages/messages.h"
#include "paths/paths.h"
#include "platform/system.h"
#include "platform/unit_service.h"
#include "text/clean.h"

namespace vq2::gis {

namespace {

// Pads mode to two characters before comparing, so "I" and "I " both match the code "I ".
bool is_mode(std::string_view mode, std::string_view code) { return padded(mode, 2) == code; }

std::string without_extension(std::string_view name) {
  return std::string(trimmed(paths::FILENAMEPATH(name)));
}

// The first four characters of the lower-case extension.
bool mif_or_mid(std::string_view name) {
  const std::string ext(trimmed(cut(paths::FILEEXT(name), 4)));
  return ext == ".mif" || ext == ".mid";
}

constexpr std::string_view kUseWarning =
    "Use \"GIS Projection Check == WARNING\" to change message to a WARNING.";

}  // namespace

std::string prjNormaliseLine(std::string_view line) {
  return padded(text::TRIMF(text::UPPERCASE(line)), kGisLine);
}

void OpenmifFile(std::string_view file, int32_t& mifUnit, int32_t& midUnit, std::string_view mode,
                 bool attributeOnly) {
  mifUnit = 0;
  midUnit = 0;
  const bool input = is_mode(mode, "I ");
  const std::string kind = padded(mode, 2);
  for (;;) {
    std::string base(trimmed(cut(text::TRIMF(trimmed(file)), kGisLine)));
    bool check = false;
    if (!attributeOnly) {
      if (mif_or_mid(base)) base = without_extension(base);
      files::OPENFREE(mifUnit, kind, base + ".mif", 80);
      // A blank reference projection turns the comparison off.
      if (input && !is_blank(refMifCoordSys())) {
        const std::string line = mifCleanCoordSys(mifFindCoordSysLine(mifUnit));
        // Finding the CoordSys line reads into the file, so the unit is rewound for the reader
        // that follows.
        platform::rewind_unit(mifUnit);
        if (trimmed(line) != trimmed(refMifCoordSys())) {
          // With projectionIsError set, the mismatch ends the run through files::EXITS; otherwise
          // it is only reported as a warning.
          if (projectionIsError) {
            messages::set_line(1,
                               "ERROR 0305 - Projection of .mif file is different to that "
                               "specified by the MI Projection == command.");
            messages::set_line(2, kUseWarning);
            messages::DMESSAGE(1);
            files::EXITS();
          }
          messages::set_line(1,
                             "WARNING 0305 - Projection of .mif file is different to that "
                             "specified by the MI Projection == command.");
          messages::DMESSAGE(0);
        }
      }
      base += ".mid";
      check = true;
    } else {
      // In attribute-only mode, only a file named with .mid takes part in the save-date check.
      check = trimmed(paths::FILEEXT(base)) == ".mid";
    }
    files::OPENFREE(midUnit, kind, base, 80);
    if (!(input && checkMifSaveDate && check)) return;
    const std::string table = without_extension(base) + std::string(trimmed(mifTableExt()));
    // The .mid is checked against the table with the same base name and mifTableExt, for example
    // roads.mid against roads.tab with the default extension. A false result goes round the loop
    // and opens the files again.
    if (files::CHECKSAVEDATE(base, table, mifUnit, midUnit, saveDateIsError, gisLogUnit)) return;
  }
}

// Up to eight letters are added before .shp, so net.shp with letters L gives net_L.shp; blank
// letters return the trimmed name unchanged.
std::string letter_shapefile(std::string_view file, std::string_view letters) {
  const std::string_view letter8 = trimmed(cut(letters, 8));
  if (letter8.empty()) return std::string(trimmed(file));
  return without_extension(file) + "_" + std::string(letter8) + ".shp";
}

// Returns false only when an input lettered shapefile does not exist. Every other path opens its
// files and returns true, or stops in gisFatal or files::should_not_be_here. The main name must
// end in .shp, or in .dbf in attribute-only mode, and output needs non-blank letters.
bool OpenshpFile(std::string_view file, std::string_view letter, int32_t& dbfUnit, ShpState& shp,
                 std::string_view mode, bool attributeOnly) {
  dbfUnit = 0;
  shp.shpUnitLE = 0;
  shp.shpUnitBE = 0;
  shp.shxUnitLE = 0;
  shp.shxUnitBE = 0;
  const std::string letter8 = padded(trimmed(letter), 8);
  const bool input = is_mode(mode, "I ");
  if (!input && !is_mode(mode, "O "))
    files::should_not_be_here(with_support("Should not be here [OpenshpFile] - please contact"));
  const std::string_view main = attributeOnly ? ".dbf" : ".shp";
  if (trimmed(cut(paths::FILEEXT(file), 8)) != main)
    gisFatal("ERROR 0426 - " + std::string(main) + " file not specified.");
  std::string name(trimmed(file));
  if (!attributeOnly) {
    if (!is_blank(letter8)) {
      name = letter_shapefile(file, letter);
      if (input && !platform::file_exists(name)) return false;
    } else if (!input) {
      files::should_not_be_here(with_support("Should not be here [OpenshpFileO] - please contact"));
    }
    const std::string prjName = without_extension(name) + ".prj";
    // The .prj is checked only on input, with a reference line set and the file present; only its
    // first line is read, and it is normalised before the comparison.
    if (input && !is_blank(refPrjLine()) && platform::file_exists(prjName)) {
      files::OPENFREE(shp.prjUnit, "I ", prjName, 1);
      Text<kGisLine> line;
      if (platform::read_line(shp.prjUnit, text_span(line)) != platform::kOk)
        gisFatal("ERROR 0420 - Could not read projection line in .prj file.");
      files::CLOSER(shp.prjUnit);
      const std::string normal = text::TRIMF(prjNormaliseLine(text_view(line)));
      if (trimmed(normal) != trimmed(refPrjLine())) {
        if (projectionIsError)
          gisFatal(
              "ERROR 0305 - Projection of .shp file is different to that specified by the SHP "
              "Projection == command.",
              kUseWarning);
        gisSetMessage(
            "WARNING 0305 - Projection of .shp file is different to that specified by the SHP "
            "Projection == command.");
        gisWriteMessage(0);
      }
    }
    const std::string shxName = without_extension(name) + ".shx";
    // With an .shx present, the .shp is opened with record length 4 beside the two index units of
    // length 1. Without one, the .shp alone is opened with record length 1 and read sequentially.
    if (input && platform::file_exists(shxName)) {
      files::OPENFREE(shp.shpUnitLE, "DI", name, 4);
      files::OPENFREE(shp.shpUnitBE, "DE", name, 4);
      files::OPENFREE(shp.shxUnitLE, "BI", shxName, 1);
      files::OPENFREE(shp.shxUnitBE, "BE", shxName, 1);
    } else if (input) {
      gisSetMessage("No .shx file found.  Sequential reading of .shp file being used.");
      gisWriteMessage(0);
      files::OPENFREE(shp.shpUnitLE, "BI", name, 1);
      files::OPENFREE(shp.shpUnitBE, "BE", name, 1);
    } else {
      files::OPENFREE(shp.shpUnitLE, "SB", name, 1);
      files::OPENFREE(shp.shpUnitBE, "SE", name, 1);
      files::OPENFREE(shp.shxUnitLE, "SB", shxName, 1);
      files::OPENFREE(shp.shxUnitBE, "SE", shxName, 1);
      files::OPENFREE(shp.prjUnit, "O ", prjName, 1);
    }
  }
  // The .dbf name is built from the main name, lettered where letters were given, so net_L.shp
  // goes with net_L.dbf.
  files::OPENFREE(dbfUnit, input ? "BI" : "BO", without_extension(name) + ".dbf", 1);
  return true;
}

}  // namespace vq2::gis
