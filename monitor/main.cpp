// mfmonitor: lists the running nodes of the door directory, or watches one.
#include <iostream>
#include <string>
#include <vector>

#include "monitor/mfmonitor.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return mfmonitor::Run(args, std::cout, std::cerr);
}
