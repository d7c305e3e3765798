// tavlin_golden FOLDER: writes every golden case's outputs into FOLDER, one
// file a case. Run it when a change is meant to change what the program does,
// and read the difference before committing it.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "golden/GoldenCases.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tavlin_golden FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  int written = 0;
  for (const tavlin::golden::GoldenCase& golden : tavlin::golden::GoldenCases()) {
    const std::string text = golden.m_run();
    std::ofstream(folder / golden.m_name, std::ios::binary) << text;
    ++written;
  }
  std::printf("%d cases written to %s\n", written, folder.c_str());
  return 0;
}
