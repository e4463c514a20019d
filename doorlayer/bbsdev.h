// BBSDEV.DRP: the drop file that tells, besides the caller, the channel the caller is on, the
// terminal's character set and screen, and the time the caller must leave. It is read whole and
// strictly: 19 lines of UTF-8, each field one of its values; a file that breaks the format is
// refused with its line, the value and what the door takes, never guessed around.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "doorlayer/doorinfo.h"
#include "doorlayer/setuperror.h"

namespace door {

// The name of the environment variable in which a BBS names the file's absolute path.
constexpr const char* kBbsdevVariable = "BBSDEV_DRP";

// Fills the caller's part of info from the file's bytes, and info.bbsdev with what only this
// file tells; the line of the channel is settled by the drop-file step. Nothing when the bytes
// keep the format; else the refusal, "BBSDEV.DRP line N: ...".
Checked ParseBbsdev(std::string_view bytes, DoorInfo& info);

// An RFC 3339 date and time with its offset ("2026-08-29T20:00:00Z", "...T22:00:00+02:00",
// fractions of a second allowed and dropped) as seconds since 1970-01-01 UTC; nothing when the
// text is not one.
std::optional<int64_t> Rfc3339Seconds(std::string_view text);

// Seconds since 1970-01-01 UTC of a local date and time that runs utcOffsetMinutes ahead of UTC.
int64_t UtcSeconds(int year, int month, int day, int hour, int minute, int second,
                   int32_t utcOffsetMinutes);

}  // namespace door
