// Reading DOS text files: the rules for numbers, texts and lines.
//
// A Ctrl-Z (26) ends the file wherever it stands. Lines end in CR LF, LF alone or CR alone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class TextReader {
 public:
  explicit TextReader(std::string bytes);

  // True once nothing more can be read (the physical end or a Ctrl-Z).
  bool AtEnd() const;

  // A number by the data-file rule: skips spaces, tabs and line ends, takes the following run of
  // characters above space as a decimal integer, then skips the rest of that line. At the end of
  // the file the number is 0. Returns false (error 106) when the run is not a decimal integer
  // that fits in 32 bits.
  bool ReadNumber(int32_t& value);

  // A text field: the characters up to the line end, the first maxLength kept, the rest of the
  // line skipped. At the end of the file the text is empty.
  std::string ReadText(size_t maxLength);

  // One line, cut to its first 255 characters; empty beyond the last line.
  std::string ReadLine();

  // Where the next read begins, counted in bytes from the start; once at the end, where the text
  // ends (a Ctrl-Z or the last byte's end).
  size_t Offset() const;

 private:
  void SkipLineEnd();
  std::string bytes_;
  size_t pos_ = 0;
  size_t end_ = 0;
};

// Whether a line holds nothing but blanks: spaces, tabs and the other control characters, which
// ReadNumber passes over.
bool IsBlankLine(std::string_view line);
// Whether a line holds one number by ReadNumber's rule (a decimal integer with an optional sign
// that fits in 32 bits) and nothing but blanks around it.
bool IsNumberLine(std::string_view line);

// A DOS text file's bytes from its lines: each line followed by CR LF.
std::string DosLines(std::initializer_list<std::string_view> lines);

}  // namespace platform
