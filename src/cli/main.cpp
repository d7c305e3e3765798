// tavlin-cli: Tavlin's command-line face for scripts and batch work.
#include <cstdio>

int main(int argc, char** argv) {
  (void)argv;
  if (argc < 2) {
    std::fprintf(stderr, "usage: tavlin-cli COMMAND ...\n");
    return 2;
  }
  return 2;
}
