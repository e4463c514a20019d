// Files under the lock file, checked against the commit record its holders keep in it.
#include "platform/dos/lockedfiles.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <thread>

#include "platform/ascii.h"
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

std::string Key(std::string_view dosName) { return UpperCase(dosName); }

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

// The bytes a read gave: none for a failed one.
std::string_view BytesOf(const ReadResult& r) {
  return r ? std::string_view(r->bytes) : std::string_view();
}

FileState StateOf(const ReadResult& r) {
  if (CodeOf(r) == kFileNotFound) return FileState{FileState::kAbsent};
  return FileState{FileState::kPresent, BytesOf(r).size(), ContentHash(BytesOf(r))};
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

std::string EncodeRecord(const CommitRecord& record) {
  std::string out(kHeader);
  out += "\nGENERATION " + std::to_string(record.generation) + "\n";
  for (const auto& [name, states] : record.files) {
    out += "FILE " + name;
    for (const FileState& s : states) out += " " + EncodeState(s);
    out += "\n";
  }
  for (const auto& [name, state] : record.replaced) {
    out += "WAS " + name + " " + EncodeState(state) + "\n";
  }
  for (const auto& [name, temporary] : record.pending) {
    out += temporary.empty() ? "GONE " + name + "\n" : "PUT " + name + " " + temporary + "\n";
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
    if (words.size() == 1 && words[0] == "END") return generation ? std::optional(record)
                                                                    : std::nullopt;
    if (words.size() == 2 && words[0] == "GENERATION" && !generation) {
      if (!ParseNumber(words[1], record.generation, 10)) return std::nullopt;
      generation = true;
      continue;
    }
    if (words.size() == 3 && words[0] == "WAS") {
      std::optional<FileState> s = DecodeState(words[2]);
      if (!s) return std::nullopt;
      record.replaced[std::string(words[1])] = *s;
      continue;
    }
    if (words.size() == 3 && words[0] == "PUT") {
      record.pending[std::string(words[1])] = std::string(words[2]);
      continue;
    }
    if (words.size() == 2 && words[0] == "GONE") {
      record.pending[std::string(words[1])] = "";
      continue;
    }
    if (words.size() < 3 || words[0] != "FILE") return std::nullopt;
    std::vector<FileState> states;
    for (size_t i = 2; i < words.size(); ++i) {
      std::optional<FileState> s = DecodeState(words[i]);
      if (!s) return std::nullopt;
      states.push_back(*s);
    }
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
  // A holder stopped past its commit's point of no return: its commit is finished here, before
  // anything is read.
  if (!record_.pending.empty()) {
    if (FileResult finished = FinishPending(); !finished) RunError(finished.error(), where);
  }
}

LockedFiles::~LockedFiles() {
  for (const auto& [key, staged] : staged_) {
    if (!staged.temporary.empty()) DropStagedFile(key, staged.temporary);
  }
}

std::vector<FileState> LockedFiles::StatesOf(const std::string& key) const {
  auto it = record_.files.find(key);
  // The result is never empty: an unlisted file gets kAny, which Matches accepts in any state.
  if (it == record_.files.end() || it->second.empty()) return {FileState{FileState::kAny}};
  return it->second;
}

bool LockedFiles::ThereAsRecorded(std::string_view dosName) const {
  const std::string key = Key(dosName);
  if (auto it = verified_.find(key); it != verified_.end()) return it->second.ok();
  for (const FileState& state : StatesOf(key)) {
    if (state.kind != FileState::kAbsent) return FileExists(dosName);
  }
  return false;
}

namespace {

std::string GuideNote(std::string_view dosName, std::string_view why) {
  return std::string(dosName) + ": " + std::string(why) +
         "; when this is known and no node runs, \"mfconfig --seal\" takes the files as they "
         "are (see \"Several nodes, one door directory\" in the sysop's guide)";
}

}  // namespace

ReadResult LockedFiles::Read(std::string_view dosName) {
  std::string key = Key(dosName);
  if (auto it = verified_.find(key); it != verified_.end()) return it->second;
  const std::vector<FileState> states = StatesOf(key);
  const auto deadline = std::chrono::steady_clock::now() + settle_;
  auto pause = kFirstPause;
  ReadResult r = Fail(FileError{});
  bool transient = false;
  for (;;) {
    r = ReadWholeFile(dosName);
    // A handle gone stale, or a file found and then gone as it is read, is the share catching
    // up; a file that the record says is there but is not found, or whose bytes differ, is an
    // old copy still served.
    const IoError code = CodeOf(r);
    transient = !r && code != kFileNotFound &&
                (r.error().sysError == kStaleHandleError || r.error().sysError == ENOENT);
    bool settled = !transient && ((!r && code != kFileNotFound) || Matches(states, r));
    if (settled) {
      if (r || code == kFileNotFound) verified_.insert_or_assign(key, r);
      return r;
    }
    if (std::chrono::steady_clock::now() + pause > deadline) break;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, kLongestPause);
  }
  if (transient) return r;  // the failure as it stands, with the read's reason
  // The state the last change replaced is what a share's stale copy shows; any other was made
  // without the lock: by hand, or by a node whose share kept its lock to one machine.
  auto was = record_.replaced.find(key);
  std::string note =
      was != record_.replaced.end() && Matches({was->second}, r)
          ? GuideNote(dosName, "the shared directory served an old copy of this file")
          : GuideNote(dosName, "this file was changed without the lock (by hand, or by a "
                               "node whose share keeps its locks to one machine): it is not "
                               "as the last commit left it");
  return Fail(FileError{kReadError, kStaleHandleError, std::move(note)});
}

FileResult LockedFiles::StoreRecord(bool sync) {
  const Result<void, int> written = lock_.WriteContents(EncodeRecord(record_), sync);
  if (written) return {};
  return Fail(FileError{kWriteError, 0, lockName_ + ": " + std::strerror(written.error())});
}

FileResult LockedFiles::Write(std::string_view dosName, std::string_view bytes) {
  const std::string key = Key(dosName);
  auto it = staged_.find(key);
  if (it == staged_.end()) {
    // Bytes the file holds already, as read under this lock, need no write.
    if (auto known = verified_.find(key);
        known != verified_.end() && known->second && known->second->bytes == bytes) {
      return {};
    }
  }
  std::string temporary;
  if (FileResult staged = StageWholeFile(dosName, bytes, temporary); !staged) return staged;
  std::optional<FileState> was = WasBefore(key);
  if (it != staged_.end() && !it->second.temporary.empty()) {
    DropStagedFile(key, it->second.temporary);
  }
  staged_[key] = Staged{FileState{FileState::kPresent, bytes.size(), ContentHash(bytes)},
                        temporary, was};
  verified_.insert_or_assign(key, FileBytes{std::string(bytes)});
  return {};
}

std::optional<FileState> LockedFiles::WasBefore(const std::string& key) const {
  // Changed twice under this lock: what the first change replaced.
  if (auto it = staged_.find(key); it != staged_.end()) return it->second.was;
  if (auto it = verified_.find(key); it != verified_.end()) return StateOf(it->second);
  std::vector<FileState> states = StatesOf(key);
  if (states.size() == 1 && states[0].kind != FileState::kAny) return states[0];
  return std::nullopt;
}

FileResult LockedFiles::Delete(std::string_view dosName) {
  const std::string key = Key(dosName);
  bool there;
  if (auto it = verified_.find(key); it != verified_.end()) {
    there = it->second.ok();
  } else {
    there = FileExists(dosName);
  }
  if (there) {
    if (FileResult changeable = CheckChangeable(dosName); !changeable) return changeable;
  }
  std::optional<FileState> was = WasBefore(key);
  if (auto it = staged_.find(key); it != staged_.end()) {
    if (!it->second.temporary.empty()) DropStagedFile(key, it->second.temporary);
    staged_.erase(it);
  }
  // A file not there is recorded as gone all the same, so that the next holder expects it gone.
  if (there || StatesOf(key) != std::vector{FileState{FileState::kAbsent}}) {
    staged_[key] = Staged{FileState{FileState::kAbsent}, "", was};
  }
  verified_.insert_or_assign(key, Fail(FileError{kFileNotFound, ENOENT}));
  if (!there) return Fail(FileError{kFileNotFound});
  return {};
}

void LockedFiles::RemoveOrphans() {
  // A temporary of a recorded file that no pending commit names was left by a holder stopped
  // before its point of no return, on this machine or another: only a holder of the lock writes
  // these files, and it holds the lock now.
  std::vector<std::string> keys;
  for (const auto& [key, states] : record_.files) keys.push_back(key);
  for (const auto& [key, staged] : staged_) {
    if (!record_.files.contains(key)) keys.push_back(key);
  }
  for (const auto& [key, temporary] : TemporariesBeside(keys)) {
    auto mine = staged_.find(key);
    if (mine != staged_.end() && mine->second.temporary == temporary) continue;
    DropStagedFile(key, temporary);
  }
  // Of files no commit has recorded yet, this machine's dead writers' temporaries are known too.
  if (!keys.empty()) RemoveDeadWritersTemporaries(keys.front());
}

FileResult LockedFiles::Commit() {
  if (staged_.empty()) return {};
  RemoveOrphans();
  CommitRecord before = record_;
  ++record_.generation;
  for (const auto& [key, staged] : staged_) {
    if (staged.was) {
      record_.replaced[key] = *staged.was;
    } else {
      record_.replaced.erase(key);
    }
    record_.files[key] = {staged.next};
    record_.pending[key] = staged.temporary;
  }
  // The point of no return: once the record that lists the commit is on the share, the commit
  // happens, by this holder or the next.
  if (FileResult stored = StoreRecord(true); !stored) {
    record_ = std::move(before);
    // The record is put back as well as it goes; the first failure is the one reported.
    (void)lock_.WriteContents(EncodeRecord(record_), true);
    return stored;
  }
  staged_.clear();
  return FinishPending();
}

FileResult LockedFiles::FinishPending() {
  for (const auto& [key, temporary] : record_.pending) {
    if (temporary.empty()) {
      FileResult deleted = DeleteFile(key);
      if (!deleted && deleted.error().code != kFileNotFound) return deleted;
      verified_.insert_or_assign(key, Fail(FileError{kFileNotFound, ENOENT}));
      continue;
    }
    // A temporary that is not there has been put in place already (by a holder stopped after
    // the rename), or is not shown yet by a share catching up with the holder that made it on
    // another machine: the file is read until it is the one the record names.
    const auto deadline = std::chrono::steady_clock::now() + settle_;
    auto pause = kFirstPause;
    for (;;) {
      FileResult put = PutStagedFile(key, temporary);
      if (put) break;
      if (put.error().code != kFileNotFound) return put;
      ReadResult r = ReadWholeFile(key);
      if (r && Matches(StatesOf(key), r)) {
        verified_.insert_or_assign(key, r);
        break;
      }
      if (std::chrono::steady_clock::now() + pause > deadline) {
        return Fail(FileError{kReadError, 0,
                              GuideNote(key, "a commit stopped half-way cannot be finished: its "
                                             "new copy " + temporary + " is gone")});
      }
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, kLongestPause);
    }
  }
  record_.pending.clear();
  return StoreRecord(true);
}

FileResult LockedFiles::Seal() {
  for (auto& [key, states] : record_.files) {
    ReadResult r = ReadWholeFile(key);
    if (!r && r.error().code != kFileNotFound) return Fail(r.error());
    states = {StateOf(r)};
    record_.replaced.erase(key);
    verified_.insert_or_assign(key, r);
  }
  ++record_.generation;
  return StoreRecord(true);
}

}  // namespace platform
