// Files under the lock file, checked against the commit record its holders keep in it.
#include "platform/dos/lockedfiles.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <thread>

#include "platform/program.h"

namespace platform {
namespace {

// Keeps a group of shared files consistent by checking what is read against a text record stored
// in the lock file. The constructor decodes that record once into memory, and later reads compare
// a file's size and hash with it, retrying for a limited time. A write or delete goes through one
// path that stores the record, alters the file, then stores the record again. Results are kept per
// file, so a holder sees its own changes without going back to the share. Objects may be nested,
// and must then be destroyed in reverse order of construction.
constexpr std::string_view kHeader = "MOONFLIP COMMIT RECORD";
constexpr std::chrono::milliseconds kFirstPause{5};
constexpr std::chrono::milliseconds kLongestPause{100};

LockedFiles* current = nullptr;

// Only a to z are folded, so other bytes keep their value whatever the locale. "Save.dat" and
// "SAVE.DAT" give one key.
std::string Key(std::string_view dosName) {
  std::string key(dosName);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

std::string Hex(uint64_t value) {
  static const char digits[] = "0123456789abcdef";
  std::string out(16, '0');
  // Fills from the right, four bits a step, so the width stays 16: 255 becomes fourteen zeros and
  // "ff".
  for (int i = 15; i >= 0; --i, value >>= 4) out[static_cast<size_t>(i)] = digits[value & 15];
  return out;
}

std::string EncodeState(const FileState& s) {
  switch (s.kind) {
    case FileState::kAbsent:
      return "-";
    case FileState::kAny:
      return "*";
    case FileState::kPresent:
      break;
  }
  return std::to_string(s.size) + ":" + Hex(s.hash);
}

// The number must fill the whole text: "12x" fails because parsing stops at the x. A sign or a
// value beyond 64 bits fails too.
bool ParseNumber(std::string_view text, uint64_t& value, int base) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return ec == std::errc() && end == text.data() + text.size();
}

std::optional<FileState> DecodeState(std::string_view token) {
  if (token == "-") return FileState{FileState::kAbsent};
  if (token == "*") return FileState{FileState::kAny};
  size_t colon = token.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  FileState s{FileState::kPresent};
  if (!ParseNumber(token.substr(0, colon), s.size, 10) ||
      !ParseNumber(token.substr(colon + 1), s.hash, 16)) {
    return std::nullopt;
  }
  return s;
}

// The words are views into the line, so they are valid only as long as the text behind it.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Every error but kFileNotFound would come out as a present file, so callers must sort out other
// failures first.
FileState StateOf(const ReadResult& r) {
  if (r.error == kFileNotFound) return FileState{FileState::kAbsent};
  return FileState{FileState::kPresent, r.bytes.size(), ContentHash(r.bytes)};
}

bool Matches(const std::vector<FileState>& states, const ReadResult& r) {
  FileState found = StateOf(r);
  for (const FileState& s : states) {
    if (s.kind == FileState::kAny || s == found) return true;
  }
  return false;
}

}  // namespace

uint64_t ContentHash(std::string_view bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (char c : bytes) {
    // Without the cast, a byte above 127 could be sign-extended and change the upper bits of the
    // hash.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

// A name must hold no space or line end, because DecodeRecord splits on them. The map's order
// makes equal records give equal text.
std::string EncodeRecord(const CommitRecord& record) {
  std::string out(kHeader);
  out += "\nGENERATION " + std::to_string(record.generation) + "\n";
  for (const auto& [name, states] : record.files) {
    out += "FILE " + name;
    for (const FileState& s : states) out += " " + EncodeState(s);
    out += "\n";
  }
  out += "END\n";
  return out;
}

std::optional<CommitRecord> DecodeRecord(std::string_view text) {
  CommitRecord record;
  bool header = false, generation = false;
  while (!text.empty()) {
    size_t eol = text.find('\n');
    // A last line without its end is a record cut short: no record.
    if (eol == std::string_view::npos) return std::nullopt;
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol + 1);
    if (!header) {
      if (line != kHeader) return std::nullopt;
      header = true;
      continue;
    }
    std::vector<std::string_view> words = Words(line);
    // Decoding stops here, so text after END is ignored.
    if (words.size() == 1 && words[0] == "END") return generation ? std::optional(record)
                                                                    : std::nullopt;
    // A second GENERATION line fails this test and then the FILE test below, which rejects the
    // record.
    if (words.size() == 2 && words[0] == "GENERATION" && !generation) {
      if (!ParseNumber(words[1], record.generation, 10)) return std::nullopt;
      generation = true;
      continue;
    }
    if (words.size() < 3 || words[0] != "FILE") return std::nullopt;
    std::vector<FileState> states;
    for (size_t i = 2; i < words.size(); ++i) {
      std::optional<FileState> s = DecodeState(words[i]);
      if (!s) return std::nullopt;
      states.push_back(*s);
    }
    // If a name comes twice, the later line replaces the earlier one.
    record.files[std::string(words[1])] = std::move(states);
  }
  return std::nullopt;  // no END
}

LockedFiles::LockedFiles(const std::string& lockName, std::source_location where,
                         std::chrono::milliseconds settle)
    : lock_(lockName, where), settle_(settle), lockName_(lockName) {
  if (std::optional<std::string> text = lock_.ReadContents()) {
    if (std::optional<CommitRecord> record = DecodeRecord(*text)) record_ = std::move(*record);
  }
  // Remembers the enclosing holder so that the destructor can make it current again.
  outer_ = current;
  current = this;
}

LockedFiles::~LockedFiles() {
  current = outer_;
}

LockedFiles* LockedFiles::Current() {
  return current;
}

std::vector<FileState> LockedFiles::StatesOf(const std::string& key) const {
  auto it = record_.files.find(key);
  // The result is never empty: an unlisted file gets kAny, which Matches accepts in any state.
  if (it == record_.files.end() || it->second.empty()) return {FileState{FileState::kAny}};
  return it->second;
}

// One state other than kAbsent is enough to ask the share, once and without retry. If all are
// kAbsent, the share is not asked.
bool LockedFiles::ThereAsRecorded(std::string_view dosName) const {
  for (const FileState& state : StatesOf(Key(dosName))) {
    if (state.kind != FileState::kAbsent) return FileExists(dosName);
  }
  return false;
}

ReadResult LockedFiles::Read(std::string_view dosName) {
  std::string key = Key(dosName);
  // A file already read or changed by this holder comes from memory, so repeated reads agree.
  if (auto it = verified_.find(key); it != verified_.end()) return it->second;
  const std::vector<FileState> states = StatesOf(key);
  const auto deadline = std::chrono::steady_clock::now() + settle_;
  auto pause = kFirstPause;
  ReadResult r;
  bool transient = false;
  for (;;) {
    r = ReadWholeFile(dosName);
    // A handle gone stale, or a file found and then gone as it is read, is the share catching
    // up; a file that the record says is there but is not found, or whose bytes differ, is an
    // old copy still served.
    transient = r.error != kOk && r.error != kFileNotFound &&
                (r.sysError == kStaleHandleError || r.sysError == ENOENT);
    // Other errors, such as a refused access, end the loop at once. They are returned but not
    // kept, so a later Read tries again.
    bool settled = !transient && ((r.error != kOk && r.error != kFileNotFound) || Matches(states, r));
    if (settled) {
      if (r.error == kOk || r.error == kFileNotFound) verified_[key] = r;
      return r;
    }
    // Tested before sleeping, so no pause is begun that would pass the deadline. A settle time of
    // zero still gives one read. Pauses run 5, 10, 20, 40, 80, then 100 ms.
    if (std::chrono::steady_clock::now() + pause > deadline) break;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, kLongestPause);
  }
  if (transient) return r;  // the failure as it stands, its reason noted by the read
  NoteFailure(kReadError, std::string(dosName) +
                              ": the shared directory served an old copy of this file (see "
                              "\"Several nodes, one door directory\" in the sysop's guide)");
  // The mismatched bytes are dropped, so a caller cannot merge into them.
  return ReadResult{kReadError, "", kStaleHandleError};
}

// The generation is not raised here; Change raises it once, so both stores of a change carry the
// same number.
IoError LockedFiles::StoreRecord(bool sync) {
  int err = lock_.WriteContents(EncodeRecord(record_), sync);
  if (err == 0) return kOk;
  NoteFailure(kWriteError, lockName_ + ": " + std::strerror(err));
  return kWriteError;
}

// Null bytes mean delete. Replacing 3 bytes by 5 first records both states, as "3:hash 5:hash",
// and after the write only "5:hash".
IoError LockedFiles::Change(std::string_view dosName, const FileState& next,
                            const std::string* bytes) {
  std::string key = Key(dosName);
  std::vector<FileState> before;
  // What this holder saw is one exact state, narrower than a record that may list two or kAny.
  if (auto it = verified_.find(key); it != verified_.end()) {
    before.push_back(StateOf(it->second));
  } else {
    before = StatesOf(key);
  }
  // While the file is replaced, either state is what the last holder left.
  std::vector<FileState> during = before;
  // If the old states already cover the new one, as with identical bytes or kAny, nothing is
  // added.
  if (!Matches(before, next.kind == FileState::kAbsent ? ReadResult{kFileNotFound, {}, ENOENT}
                                                       : ReadResult{kOk, *bytes})) {
    during.push_back(next);
  }
  ++record_.generation;
  record_.files[key] = during;
  // The file is untouched until the record that allows its new state is stored.
  if (IoError error = StoreRecord(false); error != kOk) return error;

  IoError error = bytes ? WriteWholeFile(dosName, *bytes) : DeleteFile(dosName);
  // Deleting a file that is already gone counts as done and is recorded, yet kFileNotFound is
  // still returned at the end.
  bool done = error == kOk || (!bytes && error == kFileNotFound);
  if (!done) {
    // Nothing changed: the record names the file as it was. The write's own failure is what
    // is reported.
    record_.files[key] = before;
    // The record is put back as well as it goes; the write's failure is the one reported.
    (void)lock_.WriteContents(EncodeRecord(record_), true);
    return error;
  }
  record_.files[key] = {next};
  verified_[key] = bytes ? ReadResult{kOk, *bytes} : ReadResult{kFileNotFound, {}, ENOENT};
  // An error here is returned although the file itself has already changed.
  if (IoError stored = StoreRecord(true); stored != kOk) return stored;
  return error;
}

IoError LockedFiles::Write(std::string_view dosName, std::string_view bytes) {
  // Change takes a pointer to a std::string, so this copy must live until it returns.
  std::string copy(bytes);
  return Change(dosName, FileState{FileState::kPresent, copy.size(), ContentHash(copy)}, &copy);
}

IoError LockedFiles::Delete(std::string_view dosName) {
  return Change(dosName, FileState{FileState::kAbsent}, nullptr);
}

}  // namespace platform
