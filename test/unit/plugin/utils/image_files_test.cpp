// Which files count as images: every extension the open panel offers for a
// texture, each with the bytes its format begins with.
#include "utils/image_files.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace Vorlux {
namespace {

using S = std::string;

std::vector<std::string> PanelExtensions() {
  std::vector<std::string> out;
  std::stringstream list(ImageFiles::Extensions());
  for (std::string ext; std::getline(list, ext, ';');) out.push_back(ext);
  return out;
}

// The start of a real file of each format the panel offers.
std::map<std::string, std::string> const& Starts() {
  static std::map<std::string, std::string> const starts = {
      {"bmp", "BM\x36\x00\x0c\x00"},
      {"dds", "DDS \x7c\x00\x00\x00"},
      {"exr", S("\x76\x2f\x31\x01\x02\x00\x00\x00", 8)},
      {"gif", "GIF89a\x01\x00"},
      {"hdr", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n"},
      {"ico", S("\0\0\1\0\1\0\x10\x10", 8)},
      {"j2k", "\xff\x4f\xff\x51\x00\x2f"},
      {"jng", "\x8bJNG\r\n\x1a\n"},
      {"jp2", S("\0\0\0\x0cjP  \r\n\x87\n\0\0\0\x14", 16)},
      {"jpeg", "\xff\xd8\xff\xe0\x00\x10JFIF"},
      {"jpg", S("\xff\xd8\xff\xe1\x00\x10", 6) + "Exif"},
      {"lbm", S("FORM\0\0\x01\x00ILBMBMHD", 16)},
      {"mng", "\x8aMNG\r\n\x1a\n"},
      {"pbm", "P4\n8 8\n"},
      {"pcd", S(2048, '\xff') + "PCD_IPI"},
      {"pcx", S("\x0a\x05\x01\x08", 4)},
      {"pfm", "PF\n4 4\n-1.0\n"},
      {"pgm", "P5\n8 8\n255\n"},
      {"pic", S("\x53\x80\xf6\x34\0\0\0\0", 8)},
      {"png", "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR"},
      {"ppm", "P6\n8 8\n255\n"},
      {"psd", S("8BPS\0\1", 6)},
      {"ras", S("\x59\xa6\x6a\x95\0\0", 6)},
      {"sgi", S("\x01\xda\x01\x01", 4)},
      {"targa", S("\0\0\x02\0\0\0", 6)},
      {"tga", S("\0\x01\x09\0\0\0", 6)},
      {"tif", S("II*\0\x08\0\0\0", 8)},
      {"tiff", S("MM\0*\0\0\0\x08", 8)},
      {"wbmp", S("\0\0\x10\x10", 4)},
      {"xbm", "#define x_width 8\n"},
      {"xpm", "/* XPM */\nstatic char *x[] = {"},
  };
  return starts;
}

// Formats with nothing to check: their name is all there is.
bool Unchecked(std::string const& ext) { return ext == "cut" || ext == "ies" || ext == "pict" || ext == "raw"; }

TEST(ImageFilesTest, EveryPanelExtensionIsAnImageWithItsSignature) {
  const std::string key = "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQ\n";
  for (std::string const& ext : PanelExtensions()) {
    if (Unchecked(ext)) {
      EXPECT_TRUE(ImageFiles::IsImage("x." + ext, key)) << ext;
      continue;
    }
    auto start = Starts().find(ext);
    ASSERT_NE(start, Starts().end()) << "no sample of " << ext;
    EXPECT_TRUE(ImageFiles::IsImage("/a/b/texture." + ext, start->second + "rest of the file")) << ext;
    EXPECT_FALSE(ImageFiles::IsImage("/a/b/texture." + ext, key)) << ext;
    EXPECT_FALSE(ImageFiles::IsImage("/a/b/texture." + ext, "")) << ext;
    // Cut short before the signature ends.
    EXPECT_FALSE(ImageFiles::IsImage("texture." + ext, start->second.substr(0, 1))) << ext;
  }
}

TEST(ImageFilesTest, TheNameMustBeAnImagesName) {
  const std::string png = S("\x89PNG\r\n\x1a\n", 8) + "IHDR";
  const std::string jpeg = "\xff\xd8\xff\xe0";
  struct Case {
    char const* name;
    std::string content;
    bool image;
  };
  const std::vector<Case> cases = {
      {"/home/u/.ssh/id_rsa", png, false},      // no extension, whatever the bytes
      {"/home/u/notes.txt", png, false},        // not an image's extension
      {"/home/u/archive.png.zip", png, false},  // the last extension counts
      {"/home/u/.png", png, true},              // a name that is all extension
      {"/home/u/photo.PNG", png, true},         // any case
      {"C:\\tex\\photo.JpG", jpeg, true},
      {"/home/u/photo.jpg", png, false},  // a PNG named .jpg: not what it claims
      {"/home/u/photo.png", jpeg, false},
      {"/home/u/photo.", png, false},
      {"/home/u/dir.png/file", png, false},  // the dot is in a folder
      {"", png, false},
  };
  for (Case const& c : cases) EXPECT_EQ(ImageFiles::IsImage(c.name, c.content), c.image) << c.name;
}

}  // namespace
}  // namespace Vorlux
