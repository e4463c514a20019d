// The control file's grammar: comments, the keyword, argument and rest of a line, and the lines
// of the file with their own ends.
#include "platform/dos/controlfile.h"

#include <optional>
#include <string>
#include <string_view>

#include "platform/ascii.h"
#include "platform/dos/textfile.h"

namespace platform {
namespace {

// A path is kept to the length of the line that the door reads.
constexpr size_t kPathLength = 255;

bool IsComment(std::string_view line) {
  if (line.find_first_not_of(' ') == std::string_view::npos) return true;
  // A ";" counts in the first two columns only, so " ;MONO" is a comment too.
  return line[0] == ';' || (line.size() > 1 && line[1] == ';');
}

std::string_view TrimSpaces(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// The word that starts at or after pos; pos is left just behind it.
std::string_view NextWord(std::string_view line, size_t& pos) {
  size_t start = line.find_first_not_of(' ', pos);
  if (start == std::string_view::npos) {
    pos = line.size();
    return {};
  }
  size_t end = line.find(' ', start);
  if (end == std::string_view::npos) end = line.size();
  pos = end;
  return line.substr(start, end - start);
}

// A word upper-cased (letters a to z only) and cut to the field's length.
std::string Field(std::string_view word) {
  return UpperCase(word.substr(0, kControlFieldLength));
}

}  // namespace

std::optional<ControlLine> ParseControlLine(std::string_view line) {
  if (IsComment(line)) return std::nullopt;
  ControlLine parts;
  size_t pos = 0;
  parts.keyword = Field(NextWord(line, pos));
  parts.path = std::string(TrimSpaces(line.substr(pos)).substr(0, kPathLength));
  parts.rest = parts.path.substr(0, kControlFieldLength);
  parts.argument = Field(NextWord(line, pos));
  return parts;
}

ControlFileReader::ControlFileReader(std::string_view file)
    : file_(file), reader_(std::string(file)) {}

bool ControlFileReader::Next(ControlFileLine& line) {
  if (reader_.AtEnd()) return false;
  const size_t start = reader_.Offset();
  line.text = reader_.ReadLine();
  line.bytes = file_.substr(start, reader_.Offset() - start);
  // The reader took one line end after the line, and a line holds no CR or LF of its own.
  line.whole = line.bytes.substr(0, line.bytes.find_first_of("\r\n"));
  return true;
}

std::string_view ControlFileReader::Tail() const {
  return reader_.AtEnd() ? file_.substr(reader_.Offset()) : std::string_view();
}

}  // namespace platform
