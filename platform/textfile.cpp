// Placeholder: replaced by the real implementation.
#include "platform/textfile.h"

namespace platform {

// Takes the string by value and moves it on into bytes_, so a caller that gives up its own string
// pays for no copy.
TextReader::TextReader(std::string b) : bytes_(std::move(b)) {}
bool TextReader::AtEnd() const { return true; }
bool TextReader::ReadNumber(int32_t& v) { v = 0; return true; }
std::string TextReader::ReadText(size_t) { return {}; }
std::string TextReader::ReadLine() { return {}; }
void TextReader::SkipLineEnd() {}
std::string DosLines(std::initializer_list<std::string_view>) { return {}; }

}  // namespace platform
