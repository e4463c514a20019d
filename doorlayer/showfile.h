// Text and ANSI screen files, shown to both sides with the page prompt and the abort keys.
#pragma once
#include <string>

namespace door {

struct Door;

void ShowFile(Door& door, const std::string& fileName);

}  // namespace door
