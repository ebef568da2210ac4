#include "scene_package.h"

#include <cstdio>

#include <zip.h>

namespace Vorlux {
namespace Package {

bool IsSafeEntryName(std::string const& name) {
  if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos) return false;
  if (name.find('\0') != std::string::npos) return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

bool WriteZip(std::string const& path, std::vector<Entry> const& entries, std::string& error) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) {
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
    if (!source || zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
      if (source) zip_source_free(source);
      error = std::string("cannot add ") + entry.name + ": " + zip_strerror(archive);
      zip_discard(archive);
      std::remove(path.c_str());
      return false;
    }
  }
  if (zip_close(archive) < 0) {
    error = std::string("cannot write ") + path + ": " + zip_strerror(archive);
    zip_discard(archive);
    std::remove(path.c_str());
    return false;
  }
  return true;
}

bool ReadZip(std::string const& path, std::vector<Entry>& entries, std::string& error, size_t max_total) {
  entries.clear();
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!archive) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    error = std::string("cannot open ") + path + ": " + zip_error_strerror(&e);
    zip_error_fini(&e);
    return false;
  }
  size_t total = 0;
  zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) < 0) continue;
    if (!(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE)) continue;
    std::string name = st.name;
    if (!name.empty() && name.back() == '/') continue;  // folder entry
    if (st.size > max_total - total) {
      error = "package too large: " + path;
      zip_discard(archive);
      entries.clear();
      return false;
    }
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    if (!file) {
      error = std::string("cannot read ") + name + ": " + zip_strerror(archive);
      zip_discard(archive);
      entries.clear();
      return false;
    }
    Entry entry{name, std::string(static_cast<size_t>(st.size), '\0')};
    zip_int64_t got = st.size ? zip_fread(file, &entry.data[0], st.size) : 0;
    zip_fclose(file);
    if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) {
      error = std::string("cannot read ") + name;
      zip_discard(archive);
      entries.clear();
      return false;
    }
    total += static_cast<size_t>(st.size);
    entries.push_back(std::move(entry));
  }
  zip_discard(archive);
  return true;
}

}  // namespace Package
}  // namespace Vorlux
