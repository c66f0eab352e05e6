#pragma once
// The key that answers an NMDC hub's lock: the proof a client gives before
// the hub accepts its nick.

#include <string>
#include <string_view>

namespace corvane {

// The key for `lock`, ready to be sent after "$Key ". The lock ends at its
// first zero byte, if it holds one. Every key byte is the byte itself or,
// for the values 0, 5, 36, 96, 124 and 126, the escape "/%DCNnnn%/" with
// the value in three decimal digits, so the key holds no zero byte, `$`
// or `|`. An empty lock gives an empty key; a one-byte lock counts as its
// own last but one byte (its key byte is the lock byte XOR 5, halves
// swapped). Pure: never fails.
std::string lockToKey(std::string_view lock);

}  // namespace corvane
