// Prints the memory that showing a long screen file costs: a local door shows a file of the
// given size (MB, default 50) non-stop, and the process's peak resident size is printed before
// and after. Run: build/tests/bench_showfile [MB]
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "doorlayer/door.h"
#include "doorlayer/showfile.h"
#include "fakes/fake_pc.h"
#include "fakes/scratch_dir.h"
#include "platform/dos/files.h"

namespace {

long PeakKilobytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  const long megabytes = argc > 1 ? std::atol(argv[1]) : 50;
  fakes::ScratchDir dir;
  {
    // Written a line at a time, so that making the file costs no memory of its own.
    std::FILE* out = std::fopen("BIG.ASC", "wb");
    const std::string lineText(78, '#');
    for (long written = 0; written < megabytes << 20; written += 80) {
      std::fprintf(out, "%s\r\n", lineText.c_str());
    }
    std::fclose(out);
  }
  fakes::FakePc fake;
  door::Door door{fake.pc, {}};
  door.info.localMode = true;
  door.info.statusLineOn = false;
  fake.keyboard.Type("N", 1000);  // non-stop at the first page prompt
  const long before = PeakKilobytes();
  door::ShowFile(door, "BIG.ASC");
  const long after = PeakKilobytes();
  std::printf("showing a %ld MB screen file: peak resident %ld KB before, %ld KB after (+%ld KB)\n",
              megabytes, before, after, after - before);
  return 0;
}
