// The rlogin reader, fed a client's bytes: the handshake, then the caller's bytes with the window
// messages taken out. What it says must hold together: no field longer than its limit, every
// byte it gives the caller one that came (no more bytes out than in after the handshake), and
// nothing given after a failure.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>

#include "platform/line/rloginline.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::RloginReader reader;
  std::deque<uint8_t> out;
  size_t afterHandshake = 0;
  for (size_t i = 0; i < size; ++i) {
    const bool had = reader.Handshake().has_value();
    const bool failed = reader.Failed();
    const size_t before = out.size();
    reader.Feed(data[i], out);
    if (failed) Check(reader.Failed() && out.size() == before);
    if (had) ++afterHandshake;
    if (!had) Check(out.size() == before);  // the handshake's bytes are nobody's
  }
  Check(out.size() <= afterHandshake);
  if (const auto& h = reader.Handshake()) {
    constexpr size_t kMost = platform::RloginReader::kMaxField;
    Check(h->clientUser.size() <= kMost && h->serverUser.size() <= kMost &&
          h->terminalType.size() <= kMost);
    Check(!reader.Failed());
  }
  Check(reader.Rows() >= 0 && reader.Rows() <= 0xFFFF && reader.Columns() >= 0 &&
        reader.Columns() <= 0xFFFF);
  return 0;
}
