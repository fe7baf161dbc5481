// MapInfo Interchange output: the .mif header and objects of an output layer.
#include <algorithm>
#include <array>

#include "gis/gis.h"
#include "gis/mif_format.h"
#include "gis/write.h"

namespace vq2::gis {

namespace {

// The form of the first kind flag set, in the order in which the writer tests them.
bool mif_form_of(const gisO_& o, MifForm& form) {
  const std::pair<bool, MifForm> flags[] = {
      {o.isPoint, MifForm::Point},
      {o.isMultiPoint, MifForm::MultiPoint},
      {o.isLine, MifForm::Line},
      {o.isPline, MifForm::Pline},
      {o.isPlineMultiple, MifForm::PlineMultiple},
      {o.isRegion, MifForm::Region},
      {o.isText, MifForm::Text},
      {o.isNone, MifForm::None},
  };
  for (const auto& [set, f] : flags) {
    if (set) {
      form = f;
      return true;
    }
  }
  return false;
}

}  // namespace

void mifWriteHeader(const GisOutputHeader& header, int32_t unit) {
  std::array<std::string_view, kMifAttributes> names;
  std::array<std::string_view, kMifAttributes> types;
  for (std::size_t i = 0; i < names.size(); ++i) {
    names[i] = text_view(header.gisOutName[i]);
    types[i] = text_view(header.gisOutType[i]);
  }
  const MifColumns columns{header.gisOutColumns, header.gisOutWidth, names, types};
  LineBatch out(unit);
  mif_header_lines(outputMifCoordSys(), columns, out);
  if (out.flush() != 0) gisFatal("ERROR 0439 - Writing .mif file header.");
}

void mifWriteObject(const gisO_& object, int32_t unit, std::string_view style1,
                    std::string_view style2) {
  MifForm form{};
  if (!mif_form_of(object, form))
    gisFatal(with_support(
        "ERROR 0350 - Trying to write a MIF object that is not yet supported.  Please contact"));
  const GisVertexBuffer& v = gisVertexBuffer;
  // The part list counts for a Pline Multiple and a Region only; the dispatch has checked it.
  const auto nr = static_cast<std::size_t>(std::clamp(object.nr, 1, kMaxParts));
  const std::span<const int32_t> parts(object.ir.data(), nr);
  // Only a Text object writes the attribute line, as its text.
  const std::string_view text =
      form == MifForm::Text ? written_line(text_span(gisDataLine)) : std::string_view();
  LineBatch out(unit);
  mif_object_lines(form, v.vertexX, v.vertexY, v.nv, parts, text, out);
  if (form != MifForm::None && !is_blank(style1)) {
    out.line(style1);
    if (!is_blank(style2)) out.line(style2);
  }
  if (out.flush() != 0) gisFatal(kMifObjectError);
}

}  // namespace vq2::gis
