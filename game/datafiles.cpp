// The game's data files: MOONFLIP.CFG (settings), MOONFLIP.USR (player table), MOONFLIP.DAT
// (top ten) and CHAMPION.DAT. All are DOS text files, one value per line.
//
// Several nodes may share one door directory. Every read and write of the standings is done
// under the lock file MOONFLIP.LCK, through the commit that holds it, and a write applies this
// caller's own change to the file as it is on disk at that moment, so the commits of callers on
// other nodes made meanwhile are kept; what one step of a visit stores is one commit.
#include "game/datafiles.h"

#include <string>
#include <string_view>
#include <utility>

#include "doorlayer/door.h"
#include "doorlayer/doorinfo.h"
#include "doorlayer/numbers.h"
#include "platform/dos/files.h"
#include "platform/dos/lockedfiles.h"
#include "platform/dos/mounts.h"
#include "platform/program.h"

namespace game {

namespace {

constexpr size_t kNameLength = 30;
constexpr size_t kDayStampLength = 3;

}  // namespace

platform::TextReader ReadDataFile(platform::LockedFiles& files, const char* fileName,
                                  std::source_location where) {
  platform::ReadResult read = files.Read(fileName);
  if (!read) platform::RunError(read.error(), where);
  return platform::TextReader(std::move(read->bytes));
}

bool DataFileExists(platform::LockedFiles& files, const char* fileName,
                    std::source_location where) {
  // An older copy of a file that is there still tells that it is there.
  if (files.ThereAsRecorded(fileName)) return true;
  platform::ReadResult read = files.Read(fileName);
  if (platform::CodeOf(read) == platform::kFileNotFound) return false;
  if (!read) platform::RunError(read.error(), where);
  return true;
}

void DeleteDataFile(platform::LockedFiles& files, const char* fileName,
                    std::source_location where) {
  const platform::FileResult deleted = files.Delete(fileName);
  if (!deleted && deleted.error().code != platform::kFileNotFound) {
    platform::RunError(deleted.error(), where);
  }
}

int32_t ReadDataNumber(platform::TextReader& in, std::source_location where) {
  int32_t value = 0;
  if (!in.ReadNumber(value)) platform::RunError(platform::kBadNumber, where);
  return value;
}

void WriteDataFile(platform::LockedFiles& files, const char* fileName, const std::string& bytes,
                   std::source_location where) {
  const platform::FileResult written = files.Write(fileName, bytes);
  if (!written) platform::RunError(written.error(), where);
}

void CommitDataFiles(platform::LockedFiles& files, std::source_location where) {
  const platform::FileResult committed = files.Commit();
  if (!committed) platform::RunError(committed.error(), where);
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

// A table's records in the order of its file, each read by readRecord(in, record). Beyond the
// end of a short file the texts read as empty and the numbers as 0.
template <class Table, class ReadRecord>
Table ReadTable(platform::LockedFiles& files, const char* fileName, ReadRecord readRecord) {
  platform::TextReader in = ReadDataFile(files, fileName);
  Table table;
  for (auto& record : table) readRecord(in, record);
  return table;
}

PlayerTable ReadPlayerFile(platform::LockedFiles& files) {
  return ReadTable<PlayerTable>(files, kPlayerFile, [](platform::TextReader& in, PlayerRecord& p) {
    p.name = in.ReadText(kNameLength);
    p.dayStamp = in.ReadText(kDayStampLength);
    p.gamesPlayed = door::Signed16(ReadDataNumber(in));
  });
}

TopTenTable ReadTopTenFile(platform::LockedFiles& files) {
  return ReadTable<TopTenTable>(files, kTopTenFile, [](platform::TextReader& in, TopTenEntry& e) {
    e.name = in.ReadText(kNameLength);
    e.score = ReadDataNumber(in);
  });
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

PlayerTable PlayersOnDisk(platform::LockedFiles& files) {
  if (!DataFileExists(files, kPlayerFile)) return PlayerTable{};
  return ReadPlayerFile(files);
}

TopTenTable TopTenOnDisk(platform::LockedFiles& files) {
  if (!DataFileExists(files, kTopTenFile)) return TopTenTable{};
  return ReadTopTenFile(files);
}

void CheckSharedLocks(Game& game) {
  if (game.door.info.oneMachine) return;
  std::string why = platform::DirectoryLocksKeptLocal(".");
  if (why.empty()) return;
  // Nodes on two machines would each be granted the lock and commit over each other's results.
  platform::RunError(platform::kAccessDenied,
                     std::string(platform::kDataLockFile) + ": cannot be locked: the door "
                     "directory's share " + why + "; put ONEMACHINE in MOONFLIP.CTL when no "
                     "other machine uses this directory (see \"Nodes on several machines\" in "
                     "the sysop's guide)");
}

void LoadSettings(Game& game) {
  platform::ReadResult read = platform::ReadWholeFile(kSettingsFile);
  if (!read) platform::RunError(read.error());
  platform::TextReader in(std::move(read->bytes));
  GameSettings& s = game.state.settings;
  // Values beyond 16 bits keep their low 16 bits, so a games-per-day of -1 reads as 65535.
  s.championBonus = door::Signed16(ReadDataNumber(in));
  s.gamesPerDay = static_cast<uint16_t>(ReadDataNumber(in));
  s.roundsPerGame = door::Signed16(ReadDataNumber(in));
  s.bonusCardCost = door::Signed16(ReadDataNumber(in));
  s.startingPoints = door::Signed16(ReadDataNumber(in));
}

void EnsurePlayerFile(Game& game) {
  platform::LockedFiles files(platform::kDataLockFile);
  if (DataFileExists(files, kPlayerFile)) return;
  game.state.players = PlayerTable{};
  WriteDataFile(files, kPlayerFile, EncodePlayers(game.state.players));
  CommitDataFiles(files);
}

void LoadPlayers(Game& game, platform::LockedFiles& files) {
  GameState& s = game.state;
  s.players = ReadPlayerFile(files);
  for (const PlayerRecord& p : s.players) {
    if (p.name == s.keyName) s.gamesToday = p.dayStamp == s.dayStamp ? p.gamesPlayed : 0;
  }
}

void RecordPlayer(Game& game) {
  GameState& s = game.state;
  EnterPlayer(s.players, s.keyName, s.dayStamp, s.gamesToday);
}

void SavePlayers(Game& game, platform::LockedFiles& files) {
  GameState& s = game.state;
  // Other nodes may have written the table since this visit loaded it: this caller's record goes
  // into the table as it stands on disk now.
  s.players = PlayersOnDisk(files);
  EnterPlayer(s.players, s.keyName, s.dayStamp, s.gamesToday);
  WriteDataFile(files, kPlayerFile, EncodePlayers(s.players));
}

void EnsureTopTenFile(Game&) {
  platform::LockedFiles files(platform::kDataLockFile);
  if (DataFileExists(files, kTopTenFile)) return;
  WriteDataFile(files, kTopTenFile, EncodeTopTen(TopTenTable{}));
  CommitDataFiles(files);
}

void LoadTopTen(Game& game, platform::LockedFiles& files) {
  GameState& s = game.state;
  s.topTen = ReadTopTenFile(files);
  for (const TopTenEntry& e : s.topTen) {
    if (e.name != s.keyName) continue;
    // The balance is a 16-bit value; every score the game writes fits in it.
    int16_t carried = door::Signed16(e.score);
    s.balance = carried == 0 ? s.settings.startingPoints : carried;
  }
}

void SaveTopTen(Game& game, platform::LockedFiles& files) {
  WriteDataFile(files, kTopTenFile, EncodeTopTen(game.state.topTen));
}

ChampionRecord DefaultChampion(const GameSettings& settings) {
  // 400 points a round; a product beyond 16 bits stops at the top of the range.
  return ChampionRecord{"Moonflip Man",
                        SaturatingAdd(0, 400 * static_cast<int32_t>(settings.roundsPerGame))};
}

namespace {

ChampionRecord ReadChampionFile(platform::LockedFiles& files) {
  platform::TextReader in = ReadDataFile(files, kChampionFile);
  ChampionRecord c;
  c.name = in.ReadText(kNameLength);
  c.score = door::Signed16(ReadDataNumber(in));
  return c;
}

}  // namespace

void LoadChampion(Game& game, platform::LockedFiles& files) {
  GameState& s = game.state;
  s.champion = DataFileExists(files, kChampionFile) ? ReadChampionFile(files)
                                                    : DefaultChampion(s.settings);
}

void LoadStandings(Game& game) {
  platform::LockedFiles files(platform::kDataLockFile);
  LoadChampion(game, files);
  LoadPlayers(game, files);
  LoadTopTen(game, files);
}

void SaveChampion(Game& game, platform::LockedFiles& files) {
  GameState& s = game.state;
  // A caller on another node may have set a higher score meanwhile; that one stays.
  if (DataFileExists(files, kChampionFile)) {
    ChampionRecord onDisk = ReadChampionFile(files);
    if (s.champion.score <= onDisk.score) {
      s.champion = onDisk;
      return;
    }
  }
  std::string out;
  AddLine(out, door::Cut(s.champion.name, kNameLength));
  AddLine(out, std::to_string(s.champion.score));
  WriteDataFile(files, kChampionFile, out);
}

}  // namespace game
