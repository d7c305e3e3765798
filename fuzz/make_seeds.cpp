// Writes the fuzz targets' long seeds, which are made rather than kept in the
// repository (FuzzSeeds.h says what each is):
//   make_seeds TARGET FOLDER     writes TARGET's seeds into FOLDER;
//   make_seeds --max-len TARGET  prints the longest input TARGET is given.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzSeeds.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_seeds TARGET FOLDER | make_seeds --max-len TARGET\n");
    return 2;
  }
  const std::string first = argv[1];
  if (first == "--max-len") {
    std::printf("%zu\n", tavlin::fuzz::MaxInputBytes(argv[2]));
    return 0;
  }
  const std::filesystem::path folder = argv[2];
  for (const tavlin::fuzz::Seed& seed : tavlin::fuzz::MadeSeeds(first)) {
    std::ofstream out(folder / seed.m_name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(seed.m_bytes.data()),
              static_cast<std::streamsize>(seed.m_bytes.size()));
    if (!out) {
      std::fprintf(stderr, "make_seeds: cannot write %s\n", (folder / seed.m_name).c_str());
      return 1;
    }
  }
  return 0;
}
