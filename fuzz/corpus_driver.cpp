// The plain driver of a fuzz target, for builds without libFuzzer (gcc, the
// regular and sanitizer builds): runs the target over every file of the
// corpus folders it is given, then over a fixed number of mutations of
// each, drawn from a fixed seed so that a run is repeatable.
//
//   <target> [-mutations=N] [-seed=S] FILE_OR_FOLDER...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

struct Random {
  uint64_t state;
  uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  size_t Below(size_t n) { return n ? static_cast<size_t>(Next() % n) : 0; }
};

// Tokens that outside input likes to hold where numbers, markup or JSON
// belong.
char const* const kTokens[] = {"nan", "inf", "-inf", "1e400",    "-1",           "0",    "4294967296", "-2147483649",
                               "\"",  "<",   ">",    "&",        "/>",           "</",   "{",          "}",
                               "[",   "]",   ":",    ",",        "null",         "true", "\\u0000",    "&#0;",
                               "..",  "/",   "\\",   "\xff\xfe", "\xef\xbb\xbf", "%n"};

std::string Mutate(std::string input, std::vector<std::string> const& corpus, Random& rnd) {
  int steps = 1 + static_cast<int>(rnd.Below(4));
  for (int s = 0; s < steps; ++s) {
    size_t at = rnd.Below(input.size() + 1);
    switch (rnd.Below(7)) {
      case 0:  // flip a bit
        if (!input.empty()) input[rnd.Below(input.size())] ^= static_cast<char>(1u << rnd.Below(8));
        break;
      case 1:  // a random byte
        input.insert(at, 1, static_cast<char>(rnd.Below(256)));
        break;
      case 2:  // cut a piece out
        input.erase(at, rnd.Below(64));
        break;
      case 3: {  // repeat a piece
        size_t len = std::min(input.size() - std::min(at, input.size()), rnd.Below(128));
        std::string piece = input.substr(at, len);
        for (size_t k = rnd.Below(8); k > 0; --k) input.insert(at, piece);
        break;
      }
      case 4:  // a token
        input.insert(at, kTokens[rnd.Below(std::size(kTokens))]);
        break;
      case 5:  // the end cut off
        input.resize(at);
        break;
      default: {  // a piece of another input spliced in
        std::string const& other = corpus[rnd.Below(corpus.size())];
        size_t from = rnd.Below(other.size() + 1);
        input.insert(at, other.substr(from, rnd.Below(256)));
      }
    }
  }
  return input;
}

void Collect(std::filesystem::path const& path, std::vector<std::filesystem::path>& files) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    std::vector<std::filesystem::path> inside;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(path, ec))
      if (entry.is_regular_file(ec)) inside.push_back(entry.path());
    std::sort(inside.begin(), inside.end());
    files.insert(files.end(), inside.begin(), inside.end());
  } else if (std::filesystem::is_regular_file(path, ec)) {
    files.push_back(path);
  } else {
    std::fprintf(stderr, "no such corpus file or folder: %s\n", path.c_str());
    std::exit(2);
  }
}

void Run(std::string const& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<uint8_t const*>(input.data()), input.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  long mutations = 0;
  uint64_t seed = 1;
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "-mutations=", 11) == 0)
      mutations = std::strtol(argv[i] + 11, nullptr, 10);
    else if (std::strncmp(argv[i], "-seed=", 6) == 0)
      seed = std::strtoull(argv[i] + 6, nullptr, 10);
    else if (argv[i][0] == '-')
      continue;  // libFuzzer options mean nothing here
    else
      Collect(argv[i], files);
  }
  std::vector<std::string> corpus;
  for (auto const& file : files) {
    std::ifstream in(file, std::ios::binary);
    corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (corpus.empty()) corpus.emplace_back();
  Random rnd{seed ? seed : 1};
  size_t runs = 0;
  for (std::string const& input : corpus) {
    Run(input);
    ++runs;
  }
  for (std::string const& input : corpus) {
    for (long m = 0; m < mutations; ++m) {
      Run(Mutate(input, corpus, rnd));
      ++runs;
    }
  }
  std::printf("%s: %zu inputs (%zu corpus files, %ld mutations each), every property held\n", argv[0], runs,
              files.size(), mutations);
  return 0;
}
