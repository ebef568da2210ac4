// Image formats by extension and signature.
#include "utils/image_files.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "utils/files.h"

namespace Vorlux {
namespace ImageFiles {
namespace {

// Bytes a file holds at an offset.
struct Mark {
  size_t offset;
  std::string bytes;
};
// One way a format's files begin: every mark holds.
using Signature = std::vector<Mark>;

Signature At0(std::string bytes) { return {Mark{0, std::move(bytes)}}; }

// Extension -> the signatures a file of that format may begin with; an
// empty list for the formats that have none.
std::map<std::string, std::vector<Signature>> const& Formats() {
  static std::map<std::string, std::vector<Signature>> const formats = [] {
    using S = std::string;
    const std::vector<Signature> jpeg = {At0(S("\xff\xd8\xff", 3))};
    const std::vector<Signature> tiff = {At0(S("II*\0", 4)), At0(S("MM\0*", 4)), At0(S("II+\0", 4)),
                                         At0(S("MM\0+", 4))};  // classic and BigTIFF, either byte order
    // TGA has no magic number (its footer is optional), but its header
    // leaves little room: a colour map type of 0 or 1 and a known image type.
    std::vector<Signature> tga;
    for (char map : {'\0', '\1'}) {
      for (char type : {'\1', '\2', '\3', '\x09', '\x0a', '\x0b'}) tga.push_back({Mark{1, S{map, type}}});
    }
    // The netpbm family: its files are read by their magic number, whatever
    // the extension says.
    const std::vector<Signature> netpbm = {At0("P1"), At0("P2"), At0("P3"), At0("P4"), At0("P5"), At0("P6")};
    std::vector<Signature> pcx;  // manufacturer 10, then a version byte
    for (char version : {'\0', '\2', '\3', '\4', '\5'}) pcx.push_back(At0(S{'\x0a', version}));
    std::map<std::string, std::vector<Signature>> table = {
        {"bmp", {At0("BM")}},
        {"cut", {}},
        {"dds", {At0("DDS ")}},
        {"exr", {At0(S("\x76\x2f\x31\x01", 4))}},
        {"gif", {At0("GIF87a"), At0("GIF89a")}},
        {"hdr", {At0("#?")}},  // "#?RADIANCE" or "#?RGBE"
        {"ico", {At0(S("\0\0\1\0", 4))}},
        {"ies", {}},
        {"j2k", {At0(S("\xff\x4f\xff\x51", 4))}},
        {"jng", {At0(S("\x8bJNG\r\n\x1a\n", 8))}},
        {"jp2", {At0(S("\0\0\0\x0cjP  \r\n\x87\n", 12))}},
        {"jpeg", jpeg},
        {"jpg", jpeg},
        {"lbm", {{Mark{0, "FORM"}, Mark{8, "ILBM"}}, {Mark{0, "FORM"}, Mark{8, "PBM "}}}},
        {"mng", {At0(S("\x8aMNG\r\n\x1a\n", 8))}},
        {"pbm", netpbm},
        {"pcd", {{Mark{2048, "PCD_IPI"}}, At0("PCD_OPA")}},
        {"pcx", pcx},
        {"pfm", {At0("PF"), At0("Pf")}},
        {"pgm", netpbm},
        {"pic", {At0(S("\x53\x80\xf6\x34", 4))}},
        {"pict", {}},
        {"png", {At0(S("\x89PNG\r\n\x1a\n", 8))}},
        {"ppm", netpbm},
        {"psd", {At0("8BPS")}},
        {"ras", {At0(S("\x59\xa6\x6a\x95", 4))}},
        {"raw", {}},
        {"sgi", {At0(S("\x01\xda", 2))}},
        {"targa", tga},
        {"tga", tga},
        {"tif", tiff},
        {"tiff", tiff},
        {"wbmp", {At0(S("\0\0", 2))}},  // type 0, fixed header 0
        {"xbm", {At0("#define")}},
        {"xpm", {At0("/* XPM */"), At0("! XPM2")}},
    };
    return table;
  }();
  return formats;
}

bool Holds(std::string const& content, Signature const& signature) {
  for (Mark const& mark : signature) {
    if (content.size() < mark.offset + mark.bytes.size()) return false;
    if (content.compare(mark.offset, mark.bytes.size(), mark.bytes) != 0) return false;
  }
  return true;
}

}  // namespace

char const* Extensions() {
  return "bmp;cut;dds;exr;gif;hdr;ico;ies;j2k;jng;jp2;jpeg;jpg;jpg;lbm;mng;pbm;pbm;pcd;pcx;pfm;pgm;"
         "pic;pict;png;ppm;psd;ras;raw;sgi;targa;tga;tif;tiff;wbmp;xbm;xpm";
}

bool IsImage(std::string const& name, std::string const& content) {
  auto const format = Formats().find(Strings::LowerExtension(name));
  if (format == Formats().end()) return false;
  if (format->second.empty()) return true;
  for (Signature const& signature : format->second) {
    if (Holds(content, signature)) return true;
  }
  return false;
}

}  // namespace ImageFiles
}  // namespace Vorlux
