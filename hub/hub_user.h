#pragma once
// One entry of a hub's user list, and reading it from the user information
// ("$MyINFO") the hub sends for each user.

#include <cstdint>
#include <string_view>

namespace corvane {

// One user of the hub's user list: views of the texts, valid as long as
// the storage they were read from (each producer says how long).
struct HubUser {
  std::string_view nick;
  std::string_view description;  // the text after the nick up to the first `$`, client tag included
  std::int64_t shareSize = 0;    // bytes shared
};

// What `parseMyInfo` read: the user, its texts views into the arguments
// read and valid as long as they are, and whether the text had the
// expected shape. A malformed text still yields a user (see `parseMyInfo`).
struct ParsedMyInfo {
  HubUser user;
  bool wellFormed = false;
};

// Reads the arguments of "$MyINFO", which read
// "$ALL <nick> <description>$ $<connection>$<e-mail>$<share>$".
// Well-formed: exactly six `$`-ended fields (the empty one before the first
// `$` included; text after the last `$` is no field) and at least two
// space-ended words in the second field. Then the nick is the second word;
// the description is the rest of that field after the nick's space when a
// non-empty third space-ended word follows the nick, and empty otherwise;
// the share size is the sixth field read by `parseShareSize`.
// Not six fields: not well-formed, and the user is empty (empty nick and
// description, share 0). Six fields but fewer than two words: not
// well-formed, empty nick and description, and the share size is still read.
ParsedMyInfo parseMyInfo(std::string_view arguments);

// A decimal 64-bit number the way the C library reads one: leading white
// space skipped, an optional sign, then digits up to the first byte that is
// not a digit; 0 without digits. A number outside the signed 64-bit range
// gives the nearest end of the range.
std::int64_t parseShareSize(std::string_view text);

}  // namespace corvane
