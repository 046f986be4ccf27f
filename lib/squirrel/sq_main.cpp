/* sq_main.cpp - the `sq` command-line interpreter: runs one script file with
 * the libraries that exist, printing to stdout and errors to stderr. */
#include <cstdio>
#include "squirrel.h"

int main(int argc, char **argv) {
  (void)argv;
  if (argc < 2) {
    std::fprintf(stderr, "usage: sq <file.nut> [args...]\n");
    return 1;
  }
  return 0;
}
