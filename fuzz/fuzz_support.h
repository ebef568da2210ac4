#pragma once
// What every fuzz target shares: a property that does not hold stops the
// run loudly (so the fuzzer keeps the input that broke it), a private
// temporary folder for the files a target must write, and quiet logging.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace VorluxFuzz {

[[noreturn]] inline void Fail(char const* what) {
  std::fprintf(stderr, "fuzz property failed: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

inline void Check(bool ok, char const* what) {
  if (!ok) Fail(what);
}

// A folder of this process's own, made on first use; TMPDIR points at it,
// so that what the engine extracts from packages lands there too and can
// be emptied after each input.
inline std::string const& PrivateFolder() {
  static std::string const folder = [] {
    std::string base = std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/vorlux-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) Fail("cannot make a temporary folder");
    ::setenv("TMPDIR", pattern.c_str(), 1);
    return pattern;
  }();
  return folder;
}

// Removes everything inside the private folder (not the folder itself).
inline void EmptyPrivateFolder() {
  std::error_code ec;
  for (auto const& entry : std::filesystem::directory_iterator(PrivateFolder(), ec))
    std::filesystem::remove_all(entry.path(), ec);
}

// Removes the private folder at exit.
inline void RemovePrivateFolderAtExit() {
  PrivateFolder();
  static bool registered = false;
  if (registered) return;
  registered = true;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(PrivateFolder(), ec);
  });
}

inline void WriteFile(std::string const& path, char const* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data, static_cast<std::streamsize>(size));
  if (!out) Fail("cannot write a temporary file");
}

}  // namespace VorluxFuzz
