/*
 * Produces the text of a QGIS project file from fixed line templates written into a LineBatch.
 * qgs_header_lines opens the project and its layer list, qgs_layer_lines adds one maplayer block
 * per layer, and qgs_end_lines closes the list and writes the legend, so the three are called in
 * that order. For each block, qgs_shape gives the geometry and symbol names of a shape code,
 * qgs_style picks the style template from the layer name and code, qgs_colours derives the dark
 * and light colour text, and emit fills the placeholders. Layer identifiers come from
 * qgs_identifier, and the legend reuses them by position in the kinds list.
 */
#include "gis/qgs_format.h"

#include <cmath>
#include <cstdlib>

#include "text/lines.h"
#include "text/numbers.h"

namespace vq2::gis {

namespace {

// A template line: its indentation in tab characters and blanks, and its text, in which
// {id}, {datasource}, {name}, {geometry}, {symbol}, {class}, {dark} and {light} stand for
// the values of the block.
struct Line {
  // Only the legend-entry lines use tab indentation; every other template sets it to 0.
  int tabs;
  int blanks;
  std::string_view text;
};

// Rows are looked up by their code in qgs_shape. Code 0 has empty names and is written with
// kBlockCode0, and codes 1 and 8 share the same point fields.
constexpr QgsShape kShapes[] = {
    {0, "", "", "", "(?)", ""},
    {1, "Point", "marker", "SimpleMarker", "(P)", "_P.shp"},
    {3, "Line", "line", "MarkerLine", "(L)", "_L.shp"},
    {5, "Polygon", "fill", "SimpleFill", "(R)", "_R.shp"},
    {8, "Point", "marker", "SimpleMarker", "(P)", "_P.shp"},
};

// A complete block on its own, with no geometry attribute and no style template. Its colours enter
// through {dark} and {light}, which qgs_colours gives in attribute form for code 0.
constexpr Line kBlockCode0[] = {
    {0, 8,
     R"(<maplayer minimumScale="0" maximumScale="1e+08" type="vector" hasScaleBasedVisibilityFlag="0">)"},
    {0, 12, "<id>{id}</id>"},
    {0, 12, "<datasource>{datasource}</datasource>"},
    {0, 12, "<layername>{name}</layername>"},
    {0, 12, R"(<provider encoding="UTF-8">ogr</provider>)"},
    {0, 12, "<singlesymbol>"},
    {0, 16, "<symbol>"},
    {0, 20, "<pointsymbol>hard:circle</pointsymbol>"},
    {0, 20, "<pointsizeunits>pixels</pointsizeunits>"},
    {0, 20, "<outlinecolor {dark}/>"},
    {0, 20, "<outlinestyle>SolidLine</outlinestyle>"},
    {0, 20, "<outlinewidth>1.</outlinewidth>"},
    {0, 20, "<fillcolor {light}/>"},
    {0, 20, "<fillpattern>DiagCrossPattern</fillpattern>"},
    {0, 20, R"(<texturepath null="1"></texturepath>)"},
    {0, 16, "</symbol>"},
    {0, 12, "</singlesymbol>"},
    {0, 8, "</maplayer>"},
};

// Leaves <symbols> open. Each style template must leave exactly one <symbol> open, so that
// kBlockEnd, which starts with </symbol>, closes a balanced block.
constexpr Line kBlockStart[] = {
    {0, 8,
     R"(<maplayer minimumScale="0" maximumScale="1e+08" geometry="{geometry}" type="vector" hasScaleBasedVisibilityFlag="0">)"},
    {0, 12, "<id>{id}</id>"},
    {0, 12, "<datasource>{datasource}</datasource>"},
    {0, 12, "<layername>{name}</layername>"},
    {0, 12, R"(<provider encoding="UTF-8">ogr</provider>)"},
    {0, 12, R"(<renderer-v2 symbollevels="0" type="singleSymbol">)"},
    {0, 16, "<symbols>"},
};

constexpr Line kBlockEnd[] = {
    {0, 20, "</symbol>"},
    {0, 16, "</symbols>"},
    {0, 12, "</renderer-v2>"},
    {0, 8, "</maplayer>"},
};

constexpr Line kNetworkStyle[] = {
    {0, 20, R"(<symbol outputUnit="MM" alpha="1" type="{symbol}" name="0">)"},
    {0, 24, R"(<layer pass="0" class="LineDecoration" locked="0">)"},
    {0, 28, R"(<prop k="color" v="0,0,0,255"/>)"},
    {0, 28, R"(<prop k="width" v="0.26"/>)"},
    {0, 24, "</layer>"},
    {0, 24, R"(<layer pass="0" class="SimpleLine" locked="0">)"},
    {0, 28, R"(<prop k="capstyle" v="square"/>)"},
    {0, 28, R"(<prop k="color" v="0,0,255,255"/>)"},
    {0, 28, R"(<prop k="customdash" v="5;2"/>)"},
    {0, 28, R"(<prop k="joinstyle" v="bevel"/>)"},
    {0, 28, R"(<prop k="offset" v="0"/>)"},
    {0, 28, R"(<prop k="penstyle" v="solid"/>)"},
    {0, 28, R"(<prop k="use_custom_dash" v="0"/>)"},
    {0, 28, R"(<prop k="width" v="0.26"/>)"},
    {0, 24, "</layer>"},
};

constexpr Line kGridCheckStyle[] = {
    {0, 20, R"(<symbol outputUnit="MM" alpha="1" type="{symbol}" name="0">)"},
    {0, 24, R"(<layer pass="0" class="SimpleFill" locked="0">)"},
    {0, 28, R"(<prop k="color" v="233,253,173,255"/>)"},
    {0, 28, R"(<prop k="color_border" v="119,119,119,255"/>)"},
    {0, 28, R"(<prop k="offset" v="0,0"/>)"},
    {0, 28, R"(<prop k="style" v="no"/>)"},
    {0, 28, R"(<prop k="style_border" v="solid"/>)"},
    {0, 28, R"(<prop k="width_border" v="0.26"/>)"},
    {0, 24, "</layer>"},
};

constexpr Line kPointStyle[] = {
    {0, 20, R"(<symbol outputUnit="MM" alpha="1" type="marker" name="0">)"},
    {0, 24, R"(<layer pass="0" class="SimpleMarker" locked="0">)"},
    {0, 28, R"(<prop k="angle" v="0"/>)"},
    {0, 28, R"(<prop k="color" v="{light}"/>)"},
    {0, 28, R"(<prop k="color_border" v="0,0,0,255"/>)"},
    {0, 28, R"(<prop k="name" v="circle"/>)"},
    {0, 28, R"(<prop k="offset" v="0,0"/>)"},
    {0, 28, R"(<prop k="size" v="2"/>)"},
    {0, 24, "</layer>"},
};

constexpr Line kLineStyle[] = {
    {0, 19, R"(<symbol outputUnit="MM" alpha="1" type="line" name="0">)"},
    {0, 23, R"(<layer pass="0" class="SimpleLine" locked="0">)"},
    {0, 28, R"(<prop k="capstyle" v="flat"/>)"},
    {0, 28, R"(<prop k="color" v="{dark}"/>)"},
    {0, 28, R"(<prop k="customdash" v="5;2"/>)"},
    {0, 28, R"(<prop k="joinstyle" v="round"/>)"},
    {0, 28, R"(<prop k="offset" v="0"/>)"},
    {0, 28, R"(<prop k="penstyle" v="solid"/>)"},
    {0, 28, R"(<prop k="use_custom_dash" v="0"/>)"},
    {0, 28, R"(<prop k="width" v="0.5"/>)"},
    {0, 24, "</layer>"},
    {0, 24, R"(<layer pass="0" class="MarkerLine" locked="0">)"},
    {0, 28, R"(<prop k="interval" v="3"/>)"},
    {0, 28, R"(<prop k="offset" v="0"/>)"},
    {0, 28, R"(<prop k="placement" v="lastvertex"/>)"},
    {0, 28, R"(<prop k="rotate" v="1"/>)"},
    {0, 24, "</layer>"},
    {0, 20, "</symbol>"},
    {0, 20, R"(<symbol outputUnit="MM" alpha="1" type="marker" name="@0@1">)"},
    {0, 24, R"(<layer pass="0" class="SimpleMarker" locked="0">)"},
    {0, 28, R"(<prop k="angle" v="0"/>)"},
    {0, 28, R"(<prop k="color" v="{dark}"/>)"},
    {0, 28, R"(<prop k="color_border" v="255,255,255,255"/>)"},
    {0, 28, R"(<prop k="name" v="circle"/>)"},
    {0, 28, R"(<prop k="offset" v="0,0"/>)"},
    {0, 28, R"(<prop k="size" v="1"/>)"},
    {0, 24, "</layer>"},
};

constexpr Line kPlainStyle[] = {
    {0, 20, R"(<symbol outputUnit="MM" alpha="1" type="{symbol}" name="0">)"},
    {0, 24, R"(<layer pass="0" class="{class}" locked="0">)"},
    {0, 24, "</layer>"},
};

constexpr Line kRegionStyle[] = {
    {0, 20, R"(<symbol outputUnit="MM" alpha="0.5" type="fill" name="0">)"},
    {0, 24, R"(<layer pass="0" class="SimpleFill" locked="0">)"},
    {0, 28, R"(<prop k="color" v="{light}"/>)"},
    {0, 28, R"(<prop k="color_border" v="0,0,0,255"/>)"},
    {0, 28, R"(<prop k="offset" v="0,0"/>)"},
    {0, 28, R"(<prop k="style" v="solid"/>)"},
    {0, 28, R"(<prop k="style_border" v="solid"/>)"},
    {0, 28, R"(<prop k="width_border" v="0.26"/>)"},
    {0, 24, "</layer>"},
    {0, 24, R"(<layer pass="0" class="MarkerLine" locked="0">)"},
    {0, 28, R"(<prop k="interval" v="3"/>)"},
    {0, 28, R"(<prop k="offset" v="0"/>)"},
    {0, 28, R"(<prop k="placement" v="vertex"/>)"},
    {0, 28, R"(<prop k="rotate" v="1"/>)"},
    {0, 24, "</layer>"},
    {0, 24, R"(<layer pass="0" class="MarkerLine" locked="0">)"},
    {0, 28, R"(<prop k="interval" v="3"/>)"},
    {0, 28, R"(<prop k="offset" v="0"/>)"},
    {0, 28, R"(<prop k="placement" v="firstvertex"/>)"},
    {0, 28, R"(<prop k="rotate" v="1"/>)"},
    {0, 24, "</layer>"},
    {0, 20, "</symbol>"},
    {0, 20, R"(<symbol outputUnit="MM" alpha="1" type="marker" name="@0@1">)"},
    {0, 24, R"(<layer pass="0" class="SimpleMarker" locked="0">)"},
    {0, 28, R"(<prop k="angle" v="0"/>)"},
    {0, 28, R"(<prop k="color" v="{light}"/>)"},
    {0, 28, R"(<prop k="color_border" v="0,0,0,255"/>)"},
    {0, 28, R"(<prop k="name" v="rectangle"/>)"},
    {0, 28, R"(<prop k="offset" v="0,0"/>)"},
    {0, 28, R"(<prop k="size" v="1"/>)"},
    {0, 24, "</layer>"},
    {0, 20, "</symbol>"},
    {0, 20, R"(<symbol outputUnit="MM" alpha="1" type="marker" name="@0@2">)"},
    {0, 24, R"(<layer pass="0" class="SimpleMarker" locked="0">)"},
    {0, 28, R"(<prop k="angle" v="0"/>)"},
    {0, 28, R"(<prop k="color" v="{light}"/>)"},
    {0, 28, R"(<prop k="color_border" v="0,0,0,255"/>)"},
    {0, 28, R"(<prop k="name" v="rectangle"/>)"},
    {0, 28, R"(<prop k="offset" v="0,0"/>)"},
    {0, 28, R"(<prop k="size" v="2"/>)"},
    {0, 24, "</layer>"},
};

// Closes the <projectlayers> element opened by qgs_header_lines and opens the checked input group.
constexpr Line kLegendStart[] = {
    {0, 4, "</projectlayers>"},
    {0, 4, "<legend>"},
    {0, 8, R"(<legendgroup open="true" checked="Qt::Checked" name="Input Layers">)"},
};
constexpr Line kLegendMiddle[] = {
    {0, 8, "</legendgroup>"},
    {0, 8, R"(<legendgroup open="true" checked="Qt::Unchecked" name="Output Layers">)"},
};
constexpr Line kLegendEnd[] = {
    {0, 8, "</legendgroup>"},
    {0, 4, "</legend>"},
    {0, 0, "</qgis>"},
};
// {checked} stands for the checked state of the group.
constexpr Line kLegendEntry[] = {
    {3, 8, R"(<legendlayer drawingOrder="-1" open="true" checked="{checked}">)"},
    {3, 12, R"(<filegroup open="true" hidden="false">)"},
    {3, 16, R"(<legendlayerfile isInOverview="0" layerid="{id}" visible="0"/>)"},
    {3, 12, "</filegroup>"},
    {3, 8, "</legendlayer>"},
};

// A placeholder name without braces, and the text that takes its place.
struct Value {
  std::string_view key;
  std::string_view value;
};

// Writes the template lines with their placeholders replaced by the values. Inserted values
// are not scanned again.
void emit(std::span<const Line> lines, std::span<const Value> values, LineBatch& out) {
  for (const Line& l : lines) {
    std::string& s = out.open_line();
    s.append(static_cast<std::size_t>(l.tabs), '\t');
    s.append(static_cast<std::size_t>(l.blanks), ' ');
    std::string_view t = l.text;
    while (!t.empty()) {
      const std::size_t open = t.find('{');
      // Searching for '}' only from the '{' onwards keeps a stray '}' earlier in the text from
      // being taken as a close.
      const std::size_t close = open == std::string_view::npos ? open : t.find('}', open);
      if (close == std::string_view::npos) {
        s += t;
        break;
      }
      s += t.substr(0, open);
      const std::string_view key = t.substr(open + 1, close - open - 1);
      bool found = false;
      for (const Value& v : values) {
        if (v.key == key) {
          s += v.value;
          found = true;
          break;
        }
      }
      if (!found) s += t.substr(open, close - open + 1);
      // Dropping everything up to and including the '}' moves the scan past this placeholder,
      // whether or not it was replaced.
      t.remove_prefix(close + 1);
    }
    out.end_line();
  }
}

// Region is also the result for any value outside the listed cases.
std::span<const Line> style_lines(QgsStyle style) {
  switch (style) {
    case QgsStyle::Network:
      return kNetworkStyle;
    case QgsStyle::GridCheck:
      return kGridCheckStyle;
    case QgsStyle::Point:
      return kPointStyle;
    case QgsStyle::Line:
      return kLineStyle;
    case QgsStyle::Plain:
      return kPlainStyle;
    case QgsStyle::Region:
      break;
  }
  return kRegionStyle;
}

// Nearest integer, halves upwards (the values are never negative).
std::string nint_text(double v) { return text::AINTEGER(static_cast<int32_t>(std::lround(v))); }

// Writes one legend entry for every position k whose kind, ignoring its sign, equals kind. The
// entry names layer k+1 through qgs_identifier, so kinds[0] matches identifier 1.
void legend_group(std::span<const int32_t> kinds, int32_t kind, std::string_view checked,
                  LineBatch& out) {
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    if (std::abs(kinds[k]) != kind) continue;
    const std::string id = qgs_identifier(static_cast<int32_t>(k + 1));
    const Value values[] = {{"id", id}, {"checked", checked}};
    emit(kLegendEntry, values, out);
  }
}

}  // namespace

// A linear search of kShapes; codes not in the table give nullptr.
const QgsShape* qgs_shape(int32_t code) {
  for (const QgsShape& s : kShapes)
    if (s.code == code) return &s;
  return nullptr;
}

// The tests go in order: a name with the nwk flag and code 3 is Network, and any name with
// grd_check is GridCheck. After that, codes 1, 3 and 5 give Point, Line and Region, and every
// other code gives Plain. For example, nwk with code 5 falls through to Region.
QgsStyle qgs_style(std::string_view name, int32_t code) {
  if (text::FLAGEXISTS(name, "nwk") && code == 3) return QgsStyle::Network;
  if (text::FLAGEXISTS(name, "grd_check")) return QgsStyle::GridCheck;
  if (code == 1) return QgsStyle::Point;
  if (code == 3) return QgsStyle::Line;
  if (code != 5) return QgsStyle::Plain;
  return QgsStyle::Region;
}

// Each factor is scaled and rounded. Code 0 yields XML attributes with r1, r2 and r3 written to
// red, blue and green; any other code yields comma-separated RGBA text with alpha 255. For
// example, r = 1, 0, 0.5 with code 5 gives dark 125,0,63,255 (62.5 rounds up) and light
// 255,50,153,255.
QgsColours qgs_colours(int32_t code, double r1, double r2, double r3) {
  QgsColours c;
  if (code == 0) {
    c.dark = "red=\"" + nint_text(125 * r1) + "\" blue=\"" + nint_text(125 * r2) + "\" green=\"" +
             nint_text(125 * r3) + "\"";
    c.light = "red=\"" + nint_text(225 * r1 + 25) + "\" blue=\"" + nint_text(225 * r2 + 25) +
              "\" green=\"" + nint_text(225 * r3 + 25) + "\"";
  } else {
    c.dark = nint_text(125 * r1) + "," + nint_text(125 * r2) + "," + nint_text(125 * r3) + ",255";
    c.light = nint_text(205 * r1 + 50) + "," + nint_text(205 * r2 + 50) + "," +
              nint_text(205 * r3 + 50) + ",255";
  }
  return c;
}

// Used both for a layer block's id and, with position k+1, for its legend entry, so both sides
// must pass the same k.
std::string qgs_identifier(int32_t k) { return text::AINTEGERPREC0(k, 17); }

// Replaces only &, < and > with their entities and copies every other character; the result is
// reserved at the input length and grows as entities are added.
std::string qgs_escaped(std::string_view text) {
  std::string r;
  r.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        r += "&amp;";
        break;
      case '<':
        r += "&lt;";
        break;
      case '>':
        r += "&gt;";
        break;
      default:
        r += c;
    }
  }
  return r;
}

// Writes three lines and leaves <qgis> and <projectlayers> open for the layer blocks and
// qgs_end_lines. The title is inserted as passed, without qgs_escaped.
void qgs_header_lines(std::string_view title, LineBatch& out) {
  out.line(R"(<qgis projectname="ORVANE" version="1.8.0-Lisboa">)");
  std::string& t = out.open_line();
  t += "    <title>";
  t += title;
  t += "</title>";
  out.end_line();
  out.line(R"(    <projectlayers layercount="?">)");
}

// All eight values are offered to every template, and a template uses only the keys it names. Code
// 0 writes kBlockCode0 alone; any other code writes the start block, the chosen style, and then
// the closing block.
void qgs_layer_lines(const QgsShape& shape, QgsStyle style, const QgsColours& colours,
                     std::string_view identifier, std::string_view datasource,
                     std::string_view layerName, LineBatch& out) {
  const Value values[] = {
      {"id", identifier},           {"datasource", datasource},   {"name", layerName},
      {"geometry", shape.geometry}, {"symbol", shape.symbolType}, {"class", shape.layerClass},
      {"dark", colours.dark},       {"light", colours.light},
  };
  if (shape.code == 0) {
    emit(kBlockCode0, values, out);
    return;
  }
  emit(kBlockStart, values, out);
  emit(style_lines(style), values, out);
  emit(kBlockEnd, values, out);
}

// Entries whose kind is 1, of either sign, go into the checked Input Layers group, and those of
// kind 3 into the unchecked Output Layers group; other kinds get no legend entry. The fixed lines
// need no values, so an empty list is passed.
void qgs_end_lines(std::span<const int32_t> kinds, LineBatch& out) {
  emit(kLegendStart, {}, out);
  legend_group(kinds, 1, "Qt::Checked", out);
  emit(kLegendMiddle, {}, out);
  legend_group(kinds, 3, "Qt::Unchecked", out);
  emit(kLegendEnd, {}, out);
}

}  // namespace vq2::gis
