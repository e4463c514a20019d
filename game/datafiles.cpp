// The game's data files: MOONFLIP.CFG (settings), MOONFLIP.USR (player table), MOONFLIP.DAT
// (top ten) and CHAMPION.DAT. All are DOS text files, one value per line.
//
// Several nodes may share one door directory. Every write that commits a caller's standing is
// done under the lock file MOONFLIP.LCK and applies this caller's own change to the file as it is
// on disk at that moment, so the commits of callers on other nodes made meanwhile are kept.
#include "game/datafiles.h"

#include <string>
#include <string_view>
#include <utility>

#include "doorlayer/doorinfo.h"
#include "doorlayer/numbers.h"
#include "platform/dos/files.h"
#include "platform/dos/lockedfiles.h"
#include "platform/program.h"

namespace game {

namespace {

constexpr size_t kNameLength = 30;
constexpr size_t kDayStampLength = 3;

}  // namespace

namespace {

platform::ReadResult ReadEither(const char* fileName) {
  if (platform::LockedFiles* locked = platform::LockedFiles::Current()) {
    return locked->Read(fileName);
  }
  return platform::ReadWholeFile(fileName);
}

}  // namespace

platform::TextReader ReadDataFile(const char* fileName, std::source_location where) {
  platform::ReadResult read = ReadEither(fileName);
  if (read.error != platform::kOk) platform::RunError(read.error, where);
  return platform::TextReader(std::move(read.bytes));
}

bool DataFileExists(const char* fileName, std::source_location where) {
  platform::LockedFiles* locked = platform::LockedFiles::Current();
  if (locked == nullptr) return platform::FileExists(fileName);
  // An older copy of a file that is there still tells that it is there.
  if (locked->ThereAsRecorded(fileName)) return true;
  platform::ReadResult read = locked->Read(fileName);
  if (read.error == platform::kFileNotFound) return false;
  if (read.error != platform::kOk) platform::RunError(read.error, where);
  return true;
}

void DeleteDataFile(const char* fileName, std::source_location where) {
  platform::LockedFiles* locked = platform::LockedFiles::Current();
  int error = locked ? locked->Delete(fileName) : platform::DeleteFile(fileName);
  if (error != platform::kOk && error != platform::kFileNotFound) platform::RunError(error, where);
}

int32_t ReadDataNumber(platform::TextReader& in, std::source_location where) {
  int32_t value = 0;
  if (!in.ReadNumber(value)) platform::RunError(platform::kBadNumber, where);
  return value;
}

void WriteDataFile(const char* fileName, const std::string& bytes, std::source_location where) {
  platform::LockedFiles* locked = platform::LockedFiles::Current();
  int error = locked ? locked->Write(fileName, bytes) : platform::WriteWholeFile(fileName, bytes);
  if (error != platform::kOk) platform::RunError(error, where);
}

namespace {

void AddLine(std::string& out, std::string_view line) {
  out += line;
  out += "\r\n";
}

// Byte-by-byte comparison of unsigned codes; a name that begins another is the smaller.
bool NameAbove(const std::string& a, const std::string& b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t k = 0; k < n; ++k) {
    auto ca = static_cast<unsigned char>(a[k]);
    auto cb = static_cast<unsigned char>(b[k]);
    if (ca != cb) return ca > cb;
  }
  return a.size() > b.size();
}

std::string EncodePlayers(const PlayerTable& players) {
  std::string out;
  out.reserve(players.size() * 16);
  for (const PlayerRecord& p : players) {
    AddLine(out, door::Cut(p.name, kNameLength));
    AddLine(out, door::Cut(p.dayStamp, kDayStampLength));
    AddLine(out, std::to_string(p.gamesPlayed));
  }
  return out;
}

std::string EncodeTopTen(const TopTenTable& topTen) {
  std::string out;
  for (const TopTenEntry& e : topTen) {
    AddLine(out, door::Cut(e.name, kNameLength));
    AddLine(out, std::to_string(e.score));
  }
  return out;
}

PlayerTable ReadPlayerFile() {
  platform::TextReader in = ReadDataFile(kPlayerFile);
  PlayerTable players;
  for (PlayerRecord& p : players) {
    // Beyond the end of a short file the texts read as empty and the numbers as 0.
    p.name = in.ReadText(kNameLength);
    p.dayStamp = in.ReadText(kDayStampLength);
    p.gamesPlayed = door::Signed16(ReadDataNumber(in));
  }
  return players;
}

TopTenTable ReadTopTenFile() {
  platform::TextReader in = ReadDataFile(kTopTenFile);
  TopTenTable topTen;
  for (TopTenEntry& e : topTen) {
    e.name = in.ReadText(kNameLength);
    e.score = ReadDataNumber(in);
  }
  return topTen;
}

}  // namespace

void SortPlayers(PlayerTable& players) {
  // The exchange sort the player file has always been kept in: records with equal names end in
  // the order this leaves, so it is kept exactly.
  for (int i = 2; i <= kPlayerCount; ++i) {
    for (int j = 1; j <= kPlayerCount; ++j) {
      if (NameAbove(players[i - 1].name, players[j - 1].name)) {
        std::swap(players[i - 1], players[j - 1]);
      }
    }
  }
}

void EnterPlayer(PlayerTable& players, const std::string& keyName, const std::string& dayStamp,
                 int16_t gamesToday) {
  bool found = false;
  for (PlayerRecord& p : players) {
    if (p.name == keyName) {
      p.dayStamp = dayStamp;
      p.gamesPlayed = gamesToday;
      found = true;
    }
  }
  // A new caller takes the last record: a free one while any is left (the sort puts them last),
  // otherwise the record of the lowest name, whose caller is forgotten.
  if (!found) players[kPlayerCount - 1] = PlayerRecord{keyName, dayStamp, gamesToday};
  SortPlayers(players);
}

PlayerTable PlayersOnDisk() {
  if (!DataFileExists(kPlayerFile)) return PlayerTable{};
  return ReadPlayerFile();
}

TopTenTable TopTenOnDisk() {
  if (!DataFileExists(kTopTenFile)) return TopTenTable{};
  return ReadTopTenFile();
}

void LoadSettings(Game& game) {
  platform::TextReader in = ReadDataFile(kSettingsFile);
  GameSettings& s = game.state.settings;
  // Values beyond 16 bits keep their low 16 bits, so a games-per-day of -1 reads as 65535.
  s.championBonus = door::Signed16(ReadDataNumber(in));
  s.gamesPerDay = static_cast<uint16_t>(ReadDataNumber(in));
  s.roundsPerGame = door::Signed16(ReadDataNumber(in));
  s.bonusCardCost = door::Signed16(ReadDataNumber(in));
  s.startingPoints = door::Signed16(ReadDataNumber(in));
}

void EnsurePlayerFile(Game& game) {
  platform::LockedFiles lock(platform::kDataLockFile);
  if (DataFileExists(kPlayerFile)) return;
  game.state.players = PlayerTable{};
  WriteDataFile(kPlayerFile, EncodePlayers(game.state.players));
}

void LoadPlayers(Game& game) {
  GameState& s = game.state;
  s.players = ReadPlayerFile();
  for (const PlayerRecord& p : s.players) {
    if (p.name == s.keyName) s.gamesToday = p.dayStamp == s.dayStamp ? p.gamesPlayed : 0;
  }
}

void RecordPlayer(Game& game) {
  GameState& s = game.state;
  EnterPlayer(s.players, s.keyName, s.dayStamp, s.gamesToday);
}

void SavePlayers(Game& game) {
  GameState& s = game.state;
  platform::LockedFiles lock(platform::kDataLockFile);
  // Other nodes may have written the table since this visit loaded it: this caller's record goes
  // into the table as it stands on disk now.
  s.players = PlayersOnDisk();
  EnterPlayer(s.players, s.keyName, s.dayStamp, s.gamesToday);
  WriteDataFile(kPlayerFile, EncodePlayers(s.players));
}

void EnsureTopTenFile(Game&) {
  platform::LockedFiles lock(platform::kDataLockFile);
  if (DataFileExists(kTopTenFile)) return;
  WriteDataFile(kTopTenFile, EncodeTopTen(TopTenTable{}));
}

void LoadTopTen(Game& game) {
  GameState& s = game.state;
  s.topTen = ReadTopTenFile();
  for (const TopTenEntry& e : s.topTen) {
    if (e.name != s.keyName) continue;
    // The balance is a 16-bit value; every score the game writes fits in it.
    int16_t carried = door::Signed16(e.score);
    s.balance = carried == 0 ? s.settings.startingPoints : carried;
  }
}

void SaveTopTen(Game& game) {
  WriteDataFile(kTopTenFile, EncodeTopTen(game.state.topTen));
}

ChampionRecord DefaultChampion(const GameSettings& settings) {
  // 400 points a round; a product beyond 16 bits stops at the top of the range.
  return ChampionRecord{"Moonflip Man",
                        SaturatingAdd(0, 400 * static_cast<int32_t>(settings.roundsPerGame))};
}

namespace {

ChampionRecord ReadChampionFile() {
  platform::TextReader in = ReadDataFile(kChampionFile);
  ChampionRecord c;
  c.name = in.ReadText(kNameLength);
  c.score = door::Signed16(ReadDataNumber(in));
  return c;
}

}  // namespace

void LoadChampion(Game& game) {
  GameState& s = game.state;
  s.champion =
      DataFileExists(kChampionFile) ? ReadChampionFile() : DefaultChampion(s.settings);
}

void SaveChampion(Game& game) {
  GameState& s = game.state;
  platform::LockedFiles lock(platform::kDataLockFile);
  // A caller on another node may have set a higher score meanwhile; that one stays.
  if (DataFileExists(kChampionFile)) {
    ChampionRecord onDisk = ReadChampionFile();
    if (s.champion.score <= onDisk.score) {
      s.champion = onDisk;
      return;
    }
  }
  std::string out;
  AddLine(out, door::Cut(s.champion.name, kNameLength));
  AddLine(out, std::to_string(s.champion.score));
  WriteDataFile(kChampionFile, out);
}

}  // namespace game
