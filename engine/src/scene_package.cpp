/*
 * Writes and reads zip archives through libzip. WriteZip takes the complete list of in-memory
 * entries and either leaves a finished archive or removes the file again. Reader works in two
 * stages: Open checks the entry count, expanded total and expansion ratio and fills State with a
 * name index, then Read looks a name up there and expands that one entry. Has, Size and Read find
 * nothing until Open has filled the index, and another Open replaces the whole State, closing the
 * previous archive. ReadZip chains these steps to load a package at once.
 */
#include "scene_package.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

#include <zip.h>

#include "safe_file.h"

namespace Vorlux {
namespace Package {

// Splits the name at slashes and refuses it if a part is empty, "." or "..". "files/a.png" passes;
// "files//a.png" and "files/../a.png" do not.
bool IsSafeEntryName(std::string const& name) {
  if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos) return false;
  if (name.find('\0') != std::string::npos) return false;
  size_t start = 0;
  // The comparison is <= so that a trailing slash still yields a last, empty part: for "a/" the
  // second round starts at 2, equal to the size, and the name is refused.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

bool WriteZip(std::string const& path, std::vector<Entry> const& entries, std::string& error, int* systemError) {
  if (systemError) *systemError = 0;
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) {
    if (systemError) *systemError = errno;
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    error = std::string("cannot create ") + path + ": " + zip_error_strerror(&e);
    zip_error_fini(&e);
    return false;
  }
  for (Entry const& entry : entries) {
    // The archive copies nothing until zip_close, so the data must outlive
    // the source; `entries` does.
    zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
    // A successful zip_file_add hands the source over to the archive, so it is freed here only
    // when adding failed.
    if (!source || zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
      if (source) zip_source_free(source);
      error = std::string("cannot add ") + entry.name + ": " + zip_strerror(archive);
      zip_discard(archive);
      std::remove(path.c_str());
      return false;
    }
  }
  // The archive is really written here, so disk errors show up at this call. A failed zip_close
  // leaves the handle open, hence the zip_discard below, which must come after the error has been
  // read from the handle.
  if (zip_close(archive) < 0) {
    error = std::string("cannot write ") + path + ": " + zip_strerror(archive);
    zip_error_t* e = zip_get_error(archive);
    if (systemError && zip_error_system_type(e) == ZIP_ET_SYS) *systemError = zip_error_code_system(e);
    zip_discard(archive);
    std::remove(path.c_str());
    return false;
  }
  return true;
}

namespace {

// Little-endian number from `bytes` bytes, independent of the host's byte order: 50 4b 05 06 gives
// 0x06054b50.
uint64_t Le(unsigned char const* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Fills the whole buffer or fails. pread may return fewer bytes than asked for, so it is repeated;
// it also leaves the descriptor's file position alone, which matters because the same descriptor
// goes to libzip afterwards.
bool ReadAt(int fd, uint64_t offset, unsigned char* out, size_t size) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = ::pread(fd, out + got, size - got, static_cast<off_t>(offset + got));
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// The entry count the archive's end record gives (zip64 included), read
// straight from the file: libzip parses the whole directory on open, which
// for a hundred thousand entries already takes a noticeable while. False
// when no end record is found (libzip then decides what the file is).
bool EndRecordEntryCount(int fd, uint64_t file_size, uint64_t& count) {
  // The end record (22 bytes) sits at the end, after a comment of up to 64 kB.
  size_t const tail_size = static_cast<size_t>(std::min<uint64_t>(file_size, 22 + 65535));
  if (tail_size < 22) return false;
  std::vector<unsigned char> tail(tail_size);
  uint64_t const tail_start = file_size - tail_size;
  if (!ReadAt(fd, tail_start, tail.data(), tail_size)) return false;
  // Searches backwards, so the record nearest the end of the file wins. The first position tried
  // is tail_size - 22, the last one where a full record fits; for a 22-byte file that is only
  // position 0.
  for (size_t at = tail_size - 22 + 1; at-- > 0;) {
    if (Le(&tail[at], 4) != 0x06054b50) continue;
    count = Le(&tail[at + 10], 2);
    // 0xffff in the two-byte count means that the real count may be in the zip64 record. Without a
    // locator in the 20 bytes before, the value is taken as it is.
    if (count != 0xffff || at < 20 || Le(&tail[at - 20], 4) != 0x07064b50) return true;
    // zip64: the locator before the end record gives the zip64 end record.
    uint64_t const record = Le(&tail[at - 20 + 8], 8);
    // 40 bytes reach just to the end of the entry count, which is 8 bytes at offset 32.
    unsigned char zip64[40];
    if (record + sizeof zip64 > file_size || !ReadAt(fd, record, zip64, sizeof zip64)) return true;
    if (Le(zip64, 4) == 0x06064b50) count = Le(&zip64[32], 8);
    return true;
  }
  return false;
}

}  // namespace

struct Reader::State {
  zip_t* archive = nullptr;
  std::string path;
  std::vector<std::string> names;
  // Duplicate names keep the first index, because emplace does not overwrite.
  std::map<std::string, std::pair<zip_uint64_t, zip_uint64_t>> entries;  // name -> (index, size)

  ~State() {
    if (archive) zip_discard(archive);
  }
};

Reader::Reader() : state_(new State) {}
Reader::~Reader() = default;

bool Reader::Open(std::string const& path, std::string& error, Limits const& limits) {
  state_.reset(new State);
  state_->path = path;
  uint64_t file_size = 0;
  int fd = SafeFile::OpenRegular(path, SafeFile::kMaxPackage, error, &file_size);
  if (fd < 0) return false;
  uint64_t declared = 0;
  // Refuses an oversized directory before libzip spends time parsing it. This is only an early
  // exit: the count libzip finds is checked again below.
  if (EndRecordEntryCount(fd, file_size, declared) && declared > limits.maxEntries) {
    ::close(fd);
    error = "package has too many entries (" + std::to_string(declared) + ", at most " +
            std::to_string(limits.maxEntries) + "): " + path;
    return false;
  }
  int code = 0;
  zip_t* archive = zip_fdopen(fd, ZIP_RDONLY, &code);  // owns fd on success
  if (!archive) {
    ::close(fd);
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    error = std::string("cannot open ") + path + ": " + zip_error_strerror(&e);
    zip_error_fini(&e);
    return false;
  }
  state_->archive = archive;

  // The directory alone decides whether the package may be expanded.
  zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count < 0 || static_cast<uint64_t>(count) > limits.maxEntries) {
    error = "package has too many entries (" + std::to_string(count) + ", at most " +
            std::to_string(limits.maxEntries) + "): " + path;
    return false;
  }
  uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) < 0) continue;
    if (!(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE)) continue;
    std::string name = st.name;
    if (!name.empty() && name.back() == '/') continue;  // folder entry
    // Written as a subtraction because total + st.size could wrap around. total never exceeds
    // maxTotal here, so the difference cannot go below zero.
    if (st.size > limits.maxTotal - total) {
      error = "package expands past " + std::to_string(limits.maxTotal) + " bytes: " + path;
      return false;
    }
    // Counted before the name is looked at, so duplicates add to the total even though they are
    // not listed.
    total += st.size;
    if (state_->entries.emplace(name, std::make_pair(static_cast<zip_uint64_t>(i), st.size)).second)
      state_->names.push_back(name);
  }
  // With the default limits, a 100000-byte file expanding to 20971520 bytes is past the 16 MiB
  // floor, and 20971520 / 200 = 104857 exceeds 100000, so it is refused.
  if (total > limits.ratioFloor && total / limits.maxRatio > file_size) {
    error = "package expands " + std::to_string(file_size ? total / file_size : total) + " times its size: " + path;
    return false;
  }
  return true;
}

std::vector<std::string> const& Reader::Names() const { return state_->names; }

bool Reader::Has(std::string const& name) const { return state_->entries.count(name) != 0; }

uint64_t Reader::Size(std::string const& name) const {
  auto found = state_->entries.find(name);
  // An empty entry also gives 0; Has tells the two cases apart.
  return found == state_->entries.end() ? 0 : found->second.second;
}

bool Reader::Read(std::string const& name, std::string& data, std::string& error) {
  data.clear();
  auto found = state_->entries.find(name);
  if (!state_->archive || found == state_->entries.end()) {
    error = "no " + name + " in " + state_->path;
    return false;
  }
  zip_uint64_t size = found->second.second;
  zip_file_t* file = zip_fopen_index(state_->archive, found->second.first, 0);
  if (!file) {
    error = std::string("cannot read ") + name + ": " + zip_strerror(state_->archive);
    return false;
  }
  // At most the size the directory gave, which the limits allowed.
  data.assign(static_cast<size_t>(size), '\0');
  zip_int64_t got = size ? zip_fread(file, &data[0], size) : 0;
  zip_fclose(file);
  // A short read counts as a failure too, so data is never returned partly filled.
  if (got < 0 || static_cast<zip_uint64_t>(got) != size) {
    error = std::string("cannot read ") + name;
    // Swapping with an empty string gives the buffer's memory back, which clear() need not do.
    std::string().swap(data);
    return false;
  }
  return true;
}

// All or nothing: one unreadable entry empties the list again. The expanded contents are all held
// in memory together, unlike with Reader.
bool ReadZip(std::string const& path, std::vector<Entry>& entries, std::string& error, Limits const& limits) {
  entries.clear();
  Reader reader;
  if (!reader.Open(path, error, limits)) return false;
  for (std::string const& name : reader.Names()) {
    Entry entry{name, std::string()};
    if (!reader.Read(name, entry.data, error)) {
      entries.clear();
      return false;
    }
    entries.push_back(std::move(entry));
  }
  return true;
}

}  // namespace Package
}  // namespace Vorlux
