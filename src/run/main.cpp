// The paddy program: four positional arguments, the experiment input file
// name, an option letter, the run mode letter and the run number.
#include <iostream>

#include "run/run.h"

int main(int argc, char** argv) {
  paddy::util::Console console(std::cout, std::cin);
  return paddy::run::Main(argc, argv, console);
}
