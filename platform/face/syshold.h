// A hold on something that each system defines for itself (the console, a line's ends, a local
// link or server): the face declares its struct and the function that ends it, each system's
// source defines both, and the hold is a unique pointer that ends it through that function.
#pragma once
#include <memory>

namespace platform::sys {

template <class T, void (*End)(T*)>
struct HoldEnd {
  void operator()(T* held) const { End(held); }
};
template <class T, void (*End)(T*)>
using Hold = std::unique_ptr<T, HoldEnd<T, End>>;

}  // namespace platform::sys
