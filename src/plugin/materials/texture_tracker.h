#pragma once
// The contents of the texture files that material graphs use, kept in
// memory by path and by bare file name: serialised materials carry them
// along, and materials arriving from another machine get working copies
// written from them. Every operation takes the tracker's one mutex.
#include <functional>
#include <string>

namespace Vorlux {

class TextureTracker {
 public:
  // Reads the file and registers it under `path` and its bare file name.
  // False, registering nothing, for an empty path or an unreadable or empty
  // file, and (with a WARNING) for a file that is not an image.
  static bool AddTexture(std::string const& path);
  // Registers a copy of `content` under `name` (and its bare file name).
  // False when either is empty.
  static bool AddTexture(std::string const& name, std::string const& content);

  // The texture files one material arrives with. While one lives,
  // UpdateFile looks a name up among the files registered through it before
  // those other materials brought, so two materials that each carry a file
  // of one name keep their own.
  class ShippedTextures {
   public:
    ShippedTextures();
    ~ShippedTextures();
    ShippedTextures(ShippedTextures const&) = delete;
    ShippedTextures& operator=(ShippedTextures const&) = delete;
    // Registers `content` under `name` as AddTexture does; a name whose
    // content equals the previous name's names the same file.
    bool Add(std::string const& name, std::string const& content);
  };

  // Starts a new registration pass: forgets which keys are new.
  static void Bookmark();
  // Calls `visit` for every key registered since the last bookmark, in byte
  // order. Keys of one file share one content object, so the address of
  // `content` tells which keys hold the same file.
  static void ForEachNewTexture(std::function<void(std::string const& name, std::string const& content)> const& visit);

  // Where a texture known as `path` or `name` is on this machine: a working
  // copy written from the tracked content, or `path` unchanged when neither
  // is known. The file `path` names wins over the one `name` names: first
  // among the files of the material being updated (ShippedTextures), then
  // the file at `path` itself when there is one, then among all tracked
  // files. Each source (the path a file was first registered under, or its
  // bare name when it came with no folder) gets a copy of its own, under the
  // bare name while no other file holds that, else under the bare name
  // tagged with a digest of the source; new content of that source is
  // written to its copy again.
  static std::string UpdateFile(std::string const& path, std::string const& name);
};

}  // namespace Vorlux
