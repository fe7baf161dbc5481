// Fuzzes the re-reading of a messages CSV file: the input is the file. Every line is issued
// again as a message (counted, not printed) or ends the re-reading with WARNING 0300; the
// message record must be clear afterwards.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "files_support.h"
#include "gis/gis.h"
#include "gis/write.h"
#include "messages/messages.h"
#include "platform/unit_service.h"
#include "text/fixed.h"
#include "velquin2.h"

using vq2::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
  (void)quiet;
  if (size > 100000) return 0;
  vq2::fuzz::write_file("messages.csv",
                        std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string path = vq2::fuzz::file("messages.csv");

  vq2::platform::OpenOptions options;
  options.status = vq2::platform::FileStatus::Old;
  options.action = vq2::platform::FileAction::Read;
  // The drawn messages go to a MapInfo message layer whose files are the null device.
  static const bool layer = [] {
    using namespace vq2;
    gis::gisInitialise(0, "", "", "");
    gis::GisLayer& l = gis::layers[0];
    l.layerOpen = l.layerIsOutput = true;
    l.layerKind = gis::kMifLayer;
    platform::OpenOptions o;
    o.status = platform::FileStatus::Old;
    l.header.mifUnit = 41;
    l.header.midUnit = 42;
    return platform::open_unit(41, "/dev/null", o) == platform::kOk &&
           platform::open_unit(42, "/dev/null", o) == platform::kOk;
  }();
  if (!layer) return 0;
  DMESSAGES.msgLayerID = DMESSAGES.msgCheckLayerID = 1;
  if (vq2::platform::open_unit(40, path, options) != vq2::platform::kOk) return 0;
  vq2::messages::DMESSAGECLEAR();
  DMESSAGES.msgDY = (size & 1) ? 10.0 : 0.0;
  vq2::messages::readMessagesCsv(40);
  vq2::platform::close_unit(40);
  check(vq2::is_blank(std::string_view(DMESSAGES.msgLine[0], sizeof DMESSAGES.msgLine[0])));
  check(DMESSAGES.msgX == -99999.0 && DMESSAGES.msgY == -99999.0);
  return 0;
}
