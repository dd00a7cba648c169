// The paddy program: four positional arguments, the experiment input file
// name, an option letter, the run mode letter and the run number; or one of
// the commands --help, --version, check and convert.
#include <iostream>

#include "app/cli.h"

int main(int argc, char** argv) {
  paddy::util::Console console(std::cout, std::cin);
  return paddy::run::Command(argc, argv, console);
}
