// mfconfig: the sysop's menu program that writes MOONFLIP.CTL and MOONFLIP.CFG from the answers
// given in one run, and resets the game's data files.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {
class Pc;
}

namespace mfconfig {

// The answers of one configure dialogue.
struct Answers {
  std::string sysopFirst, sysopLast, bbsName, comPort;
  bool mono = false;
  int bbsTypeKey = 1;  // the key typed at the BBS-type list, 0 to 11
  int16_t championBonus = 0, gamesPerDay = 0, roundsPerGame = 0, bonusCardCost = 0,
          startingPoints = 0;
};

// The BBS types offered: the key, the text shown and the word of the BBSTYPE line written.
struct BbsChoice {
  int key;
  const char* shown;
  std::string_view word;
};
extern const std::array<BbsChoice, 12> kBbsChoices;

// The bytes of MOONFLIP.CTL (ten lines) and MOONFLIP.CFG (five lines), CR LF each.
std::string ControlFileText(const Answers& a);
std::string SettingsFileText(const Answers& a);

// The lines of an earlier control file that this program does not write itself, in their order,
// byte for byte with their own line ends: what the sysop added by hand (MAXTIME, FORCECOM,
// INTERNAL, comments, ...), and from a Ctrl-Z on whatever follows it. A line is this program's
// own when its keyword, found as the door finds it, is one of the ten lines' keywords, or when it
// is the comment ";MONO" that stands for a colour screen.
std::string KeptControlLines(std::string_view oldFile);

// The whole program.
void Run(platform::Pc& pc);

// mfconfig --seal: records the standings' files in the lock's record as they are now, after
// checking that no node of this machine runs in the directory. Returns the exit code; the
// outcome is told on standard output, a refusal on standard error.
int Seal();

}  // namespace mfconfig
