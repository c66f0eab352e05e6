#pragma once
// The limits a real NMDC hub holds one user to, and the bounds the client
// keeps to stay inside them, in one place. The hub's figures were measured
// on a widely used hub with its stock settings; each of its refusals is a
// flood warning, and at the 6th warning in one connection it bans the nick
// and the address for hours. Our own figures sit a margin inside the hub's.

#include <cstddef>
#include <cstdint>

namespace corvane {

// Main chat: the hub drops any line beyond 5 in 10 seconds from one user.
// We let 4 leave in any 10.5 s: one line and half a second to spare
// against network jitter. Bites when a refresh finds many torrents done.
constexpr std::size_t chatLinesPerWindow = 4;
constexpr std::uint32_t chatWindowMs = 10500;

// Private messages: the hub drops any beyond 5 in 10 seconds from one
// user, counted apart from the main chat. The same margin as there. Bites
// when several users send links at once.
constexpr std::size_t privateMessagesPerWindow = 4;
constexpr std::uint32_t privateWindowMs = 10500;

// The hub refuses a 5th identical private text in a row within 60 s
// ("Please don't flood with same PM!"). An answer equal to each of the
// 4 sent just before it waits until the first of those is 60.5 s old.
// Bites on the fixed answers ("Invalid torrent link!") when users keep
// sending the same wrong thing.
constexpr std::size_t samePrivateTextsInRow = 4;
constexpr std::uint32_t samePrivateWindowMs = 60500;

// Our own bound on answers waiting for the private pace: at 4 in 10.5 s,
// 100 are about four and a half minutes of answers. Past it the client
// refuses an answer, and a private message is shown but not answered
// (app/private_messages). Bites when many users write at once, or one user
// floods the bot.
constexpr std::size_t maxWaitingAnswers = 100;

// Our own bound on main-chat texts waiting for the chat's pace: at 4 in
// 10.5 s, 100 are about four and a half minutes of announcements. Past it
// a text is refused, and the owner counts it as dropped. Bites when many
// torrents finish at once: 1,000 finishing after a recheck would otherwise
// queue 44 minutes of chat.
constexpr std::size_t maxWaitingAnnouncements = 100;

// The hub drops whole (never cuts) a private text over 512 bytes and a
// main-chat text over 300 bytes, both counted as sent: escaped, after the
// "$<nick> " or "<nick> " frame. We send private texts of at most 500
// bytes, leaving room should a hub count a little differently; main chat
// has no room to give. Bites on answers quoting a long link and on
// announcements of a long torrent name (see `fitToWire`).
constexpr std::size_t hubPrivateTextLimit = 512;
constexpr std::size_t maxPrivateTextBytes = 500;
constexpr std::size_t maxChatTextBytes = 300;
static_assert(maxPrivateTextBytes < hubPrivateTextLimit,
              "private texts keep a margin inside the hub's limit");

// The hub drops main chat without a word while it is still finishing a
// login, and it finishes only some moments after the client's own user
// information has come in: lines sent in the same moment as that
// information were seen lost, with no echo and no notice. Real hubs say
// they have finished by sending that information back to everyone, the
// client too; one that never does is taken to have finished this long
// after the client sent it. Bites on the announcements held while the bot
// was away, which would otherwise leave with the login at every reconnect.
constexpr std::uint32_t loginSettleMs = 3000;

// Longest time a hub connection may take from its start to a finished
// login before it is given up and tried again with the back-off. uhub
// 0.4.1 under TLS 1.3 at times never reads a client's first message after
// the handshake (3 logins in 20 seen hanging), and a hub that takes the
// connection and then says nothing would otherwise keep the bot silent,
// connected, for ever. A hub that is merely slow finishes well within it.
constexpr std::uint32_t loginBoundMs = 60000;

// ADC hubs: uhub with its stock settings (flood_ctl_interval 5,
// flood_ctl_chat 3) counts a user's main chat and private messages
// together, and drops every one beyond 5 in a window that starts with the
// first of them and lasts to the end of the 5th whole second after it (up
// to 6 s), each with "Chat flood detected, messages are dropped.". So on
// ADC both kinds together leave at most 4 in any 6.5 s, besides the rules
// of each kind above: one message and half a second to spare. Bites when
// announcements and answers fall due at once.
constexpr std::size_t adcMessagesPerWindow = 4;
constexpr std::uint32_t adcMessagesWindowMs = 6500;

// uhub takes messages of at most 4096 bytes (max_recv_buffer), counted
// whole and escaped, and drops the connection of a client that sends a
// longer one. Texts kept within the limits above, counted as NMDC escapes
// them, are never more than twice as long escaped for ADC (a space, a
// newline and a backslash become two bytes, a zero byte three as on NMDC),
// so with the frame they stay far inside it: the same fitting serves both.
constexpr std::size_t adcHubMessageLimit = 4096;
static_assert(2 * maxPrivateTextBytes + 64 < adcHubMessageLimit &&
                  2 * maxChatTextBytes + 64 < adcHubMessageLimit,
              "texts fit for NMDC stay inside an ADC hub's message limit");

// Our own bound on the hub's user list: the biggest public hubs list some
// tens of thousands of users. Past it new users (and operators) are not
// stored; only the operator list is read by the bot.
constexpr std::size_t maxStoredUsers = 200000;

}  // namespace corvane
