// Reading DOS text files: numbers and texts by the data-file rules, and lines.
#include "platform/dos/textfile.h"

#include <algorithm>
#include <limits>

namespace platform {
namespace {

constexpr char kCtrlZ = 26;
constexpr size_t kMaxLine = 255;

bool IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}
// Spaces, tabs, CR, LF and every other control character count as blanks; bytes above 127 do
// not.
bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

// A decimal integer with an optional sign that fits in 32 bits signed; nothing else.
bool ParseDecimal(std::string_view run, int32_t& value) {
  bool negative = false;
  if (!run.empty() && (run[0] == '+' || run[0] == '-')) {
    negative = run[0] == '-';
    run.remove_prefix(1);
  }
  if (run.empty()) return false;
  const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                 : std::numeric_limits<int32_t>::max();
  int64_t magnitude = 0;
  for (char c : run) {
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > limit) return false;
  }
  value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return true;
}

}  // namespace

TextReader::TextReader(std::string bytes)
    : bytes_(std::move(bytes)), end_(std::min(bytes_.find(kCtrlZ), bytes_.size())) {}

bool TextReader::AtEnd() const {
  return pos_ >= end_;
}

bool TextReader::ReadNumber(int32_t& value) {
  value = 0;
  while (pos_ < end_ && IsBlank(bytes_[pos_])) ++pos_;
  if (AtEnd()) return true;
  size_t start = pos_;
  while (pos_ < end_ && !IsBlank(bytes_[pos_])) ++pos_;
  std::string_view run(bytes_.data() + start, pos_ - start);
  bool ok = ParseDecimal(run, value);
  if (!ok) value = 0;
  SkipLineEnd();
  return ok;
}

std::string TextReader::ReadText(size_t maxLength) {
  size_t start = pos_;
  while (pos_ < end_ && !IsLineEnd(bytes_[pos_])) ++pos_;
  std::string text = bytes_.substr(start, std::min(pos_ - start, maxLength));
  SkipLineEnd();
  return text;
}

std::string TextReader::ReadLine() {
  return ReadText(kMaxLine);
}

size_t TextReader::Offset() const {
  return pos_;
}

// Skips the rest of the current line and its line end: CR LF, LF alone or CR alone.
void TextReader::SkipLineEnd() {
  while (pos_ < end_ && !IsLineEnd(bytes_[pos_])) ++pos_;
  if (pos_ >= end_) return;
  if (bytes_[pos_] == '\r' && pos_ + 1 < end_ && bytes_[pos_ + 1] == '\n') ++pos_;
  ++pos_;
}

bool IsBlankLine(std::string_view line) {
  return std::all_of(line.begin(), line.end(), IsBlank);
}

bool IsNumberLine(std::string_view line) {
  while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
  while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
  int32_t value = 0;
  return ParseDecimal(line, value);
}

std::string DosLines(std::initializer_list<std::string_view> lines) {
  std::string bytes;
  for (std::string_view line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  return bytes;
}

}  // namespace platform
