/*
 * Turns the hub's messages, one line at a time, into login state, replies and queued events.
 * AdcCommands::handle parses a line into the reused message_, picks a branch by type letter and
 * command, and passes the longer cases to the private handlers. The session ID is stored and
 * answered with the own information, whose return through handleInfo completes the login. A
 * password request only stores salt_, which passwordAnswer uses later, when the owner has a
 * password.
 */
#include "hub/adc_commands.h"

#include <utility>

#include "hub/adc_text.h"
#include "util/base32.h"
#include "util/format.h"
#include "util/tiger.h"

namespace corvane {
namespace {

std::string_view digestBytes(const TigerDigest& digest) {
  return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

// What hubs relay between clients to set up searches and transfers. A bot
// shares nothing, so it neither answers them nor tells anyone.
bool isPeerCommand(std::string_view command) {
  return command == "CTM" || command == "RCM" || command == "SCH" || command == "RES" ||
         command == "NAT" || command == "RNT" || command == "PSR";
}

// A decimal client type; 0 for anything else, as a client with no type.
std::uint32_t parseClientType(std::string_view text) {
  std::uint32_t value = 0;
  for (char c : text) {
    // The bound is checked before multiplying: 16777215 may still take a digit and gives at most
    // 167772159, while 16777216 followed by another digit yields 0, so 32 bits never overflow.
    if (c < '0' || c > '9' || value > 0xFFFFFFu) return 0;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return value;
}

}  // namespace

// Members are initialised in the order the class declares them, so identity_ must stay ahead of
// the two texts that read its pid; the parameter has been moved from by then. The hash covers the
// raw bytes, not their base32 text.
AdcCommands::AdcCommands(AdcIdentity identity, HubEventQueue& events, Send send)
    : identity_(std::move(identity)),
      pidText_(base32Encode(identity_.pid)),
      cidText_(base32Encode(digestBytes(tigerHash(identity_.pid)))),
      events_(events),
      send_(std::move(send)) {}

// The result refers to text_, which the next call overwrites: copy it before asking for another
// parameter.
const std::string& AdcCommands::textOf(const AdcMessage& message, std::size_t index) {
  text_.clear();
  if (index < message.parameters.size()) appendUnescapedAdc(text_, message.parameters[index]);
  return text_;
}

std::string AdcCommands::ownInfo() const {
  if (ownSid_ == 0) return {};
  std::string info = "BINF ";
  appendAdcSid(info, ownSid_);
  // Base32 digits need no escaping, but a raw space in the nick or version would start a new
  // parameter.
  info.append(" ID").append(cidText_).append(" PD").append(pidText_).append(" NI");
  appendEscapedAdc(info, identity_.nick);
  info.append(" VE");
  appendEscapedAdc(info, identity_.version);
  info.append(" SL0 SS0 SF0 HN1 HR0 HO0\n");
  return info;
}

std::string AdcCommands::passwordAnswer(std::string_view password) const {
  if (salt_.empty()) return {};
  TigerHasher hasher;
  // The password goes in before the salt, as in the hub's own calculation; swapping them changes
  // the digest and the login fails.
  hasher.add(password);
  hasher.add(salt_);
  return "HPAS " + base32Encode(digestBytes(hasher.finish())) + "\n";
}

void AdcCommands::handle(std::string_view line) {
  if (line.empty()) return;  // the hub's keep-alive
  if (!parseAdcMessage(line, message_)) {
    events_.push(HubEventKind::Log, "ERROR", "Invalid ADC message");
    return;
  }
  const AdcMessage& message = message_;
  const char type = message.type;
  const std::string_view command = message.command;
  if (isPeerCommand(command)) return;
  if (type == 'I' && command == "SUP") {
    std::string features;
    for (std::string_view feature : message.parameters) features.append(" ").append(feature);
    events_.push(HubEventKind::Log, "", "The hub supports:" + features);
  } else if (type == 'I' && command == "SID") {
    if (message.parameters.empty() || adcSidKey(message.parameters[0]) == 0) {
      events_.push(HubEventKind::Log, "ERROR", "Invalid session ID");
      return;
    }
    // Stored before sending, since ownInfo returns an empty text while the ID is 0.
    ownSid_ = adcSidKey(message.parameters[0]);
    send_(ownInfo());
  } else if (type == 'I' && command == "INF") {
    std::string_view name;
    if (findAdcField(message, "NI", name)) {
      hubName_ = unescapeAdc(name);
      events_.push(HubEventKind::HubText, "", framed("Now talking on '", hubName_, "'."));
    }
  } else if (type == 'I' && command == "GPA") {
    if (message.parameters.empty() || !base32Decode(message.parameters[0], salt_) ||
        salt_.empty()) {
      // Clearing also drops the salt of an earlier request, so passwordAnswer returns an empty
      // text until a readable request comes.
      salt_.clear();
      events_.push(HubEventKind::HubText, "", "The hub's password request cannot be read.");
      return;
    }
    events_.push(HubEventKind::PasswordRequest, "", "");
  } else if (type == 'B' && command == "INF") {
    handleInfo(message);
  } else if (type == 'I' && command == "QUI") {
    handleQuit(message);
  } else if (type == 'I' && command == "STA") {
    handleStatus(message);
  } else if (type == 'I' && command == "MSG") {
    std::string_view flag;
    // The search starts at parameter 1 because parameter 0 is the text itself: "IMSG
    // PMs\sare\soff" is not private.
    const bool inPrivate = findAdcField(message, "PM", flag, 1);
    HubEvent& event = events_.push(inPrivate ? HubEventKind::PrivateNotice : HubEventKind::HubText);
    if (inPrivate) event.name = hubName_.empty() ? "Hub" : hubName_;
    event.text = textOf(message, 0);
  } else if (type == 'B' && command == "MSG") {
    const AdcUser* sender = users_.find(adcSidKey(message.source));
    HubEvent& chat = events_.push(HubEventKind::PublicChat);
    chat.name.assign(sender != nullptr ? std::string_view(sender->nick) : message.source);
    chat.text = textOf(message, 0);
  } else if ((type == 'E' || type == 'D') && command == "MSG") {
    handleDirect(message);
  } else if (command == "CMD" || command == "STA" || command == "GET" || command == "SND") {
    // User commands, other clients' statuses to the client and transfer
    // requests: nothing a bot that shares nothing acts on.
    events_.push(HubEventKind::Log, "", framed("Not handled: '", line, "'."));
  } else {
    events_.push(HubEventKind::HubText, "",
                 framed("The server sent an unknown command: '", line, "'."));
  }
}

void AdcCommands::handleInfo(const AdcMessage& message) {
  const unsigned sid = adcSidKey(message.source);
  std::string_view field;
  std::string nick;
  const bool hasNick = findAdcField(message, "NI", field);
  if (hasNick) nick = unescapeAdc(field);
  std::uint32_t clientType = 0;
  const bool hasType = findAdcField(message, "CT", field);
  if (hasType) clientType = parseClientType(field);
  // A null pointer tells store that the field was absent, which differs from an empty nick or a
  // type of 0. The events below take the nick from the table, since an update may carry no "NI".
  switch (users_.store(sid, hasNick ? &nick : nullptr, hasType ? &clientType : nullptr)) {
    case AdcUsers::Stored::Added:
      events_.push(HubEventKind::UserAdded, users_.find(sid)->nick, "");
      break;
    case AdcUsers::Stored::Updated:
      events_.push(HubEventKind::UserUpdated, users_.find(sid)->nick, "");
      break;
    case AdcUsers::Stored::FirstRefused:
      events_.push(HubEventKind::HubText, "",
                   formatString("The user list is full; users beyond %zu are not stored.",
                                users_.maxUsers()));
      break;
    case AdcUsers::Stored::Refused:
      break;
  }
  // The hub sends the own information back once it has taken the login,
  // after every other user's.
  if (sid == ownSid_ && ownSid_ != 0 && !ownInfoBack_) {
    // Happens once per login and outside the switch, so a full user list does not hold up the
    // join; later own "BINF" messages are plain updates.
    ownInfoBack_ = true;
    events_.push(HubEventKind::HubText, "",
                 formatString("Joined the hub as '%s'.", identity_.nick.c_str()));
  }
}

void AdcCommands::handleQuit(const AdcMessage& message) {
  if (message.parameters.empty()) {
    events_.push(HubEventKind::Log, "ERROR", "Invalid quit");
    return;
  }
  const unsigned sid = adcSidKey(message.parameters[0]);
  if (sid != 0 && sid == ownSid_) {
    ended_ = true;
    std::string_view field;
    // Parameter 0 is skipped because a session ID such as "MSAB" would pass for an "MS" field.
    if (findAdcField(message, "MS", field, 1)) {
      events_.push(HubEventKind::HubText, "", unescapeAdc(field));
    }
    if (findAdcField(message, "RD", field, 1)) {
      events_.push(HubEventKind::HubText, "",
                   framed("The hub sends us to '", unescapeAdc(field), "'; not following."));
    }
    return;
  }
  AdcUser gone;
  // The removed entry comes back in gone, as the event needs the nick after it has left the table.
  // An unknown ID is reported as the hub wrote it.
  if (users_.remove(sid, gone)) {
    events_.push(HubEventKind::UserQuit, gone.nick, "");
  } else {
    events_.push(HubEventKind::UserQuit, message.parameters[0], "");
  }
}

void AdcCommands::handleStatus(const AdcMessage& message) {
  const std::string_view code = message.parameters.empty() ? "" : message.parameters[0];
  const std::string& text = textOf(message, 1);
  // The first digit is the severity: "100" only shows its text, "223" goes on to end the session.
  // A missing code, or one of another length, is treated as not fatal.
  if (code.size() != 3 || code[0] != '2') {
    if (!text.empty()) events_.push(HubEventKind::HubText, "", text);
    return;
  }
  // AdcClient::pump checks this before each message, so the rest of the same read is ignored, and
  // then closes the connection.
  ended_ = true;
  events_.push(HubEventKind::FatalError, code, text);
  // A refused password ends the login like any fatal error; only the
  // client knows the password was its answer, and the owner must not send
  // it again at every reconnect.
  if (passwordSent_ && code.substr(1) == "23") {
    events_.push(HubEventKind::PasswordRejected, "", "");
  }
}

void AdcCommands::handleDirect(const AdcMessage& message) {
  const unsigned from = adcSidKey(message.source);
  // The hub echoes the client's own private messages back to it.
  if (from == ownSid_ || adcSidKey(message.target) != ownSid_) return;
  const AdcUser* sender = users_.find(from);
  // A user stored without a nick counts as unknown too, since private messages are addressed by
  // nick.
  if (sender == nullptr || sender->nick.empty()) {
    events_.push(HubEventKind::Log, "ERROR", "Private message from an unknown user");
    events_.push(HubEventKind::PrivateChat, "", "");
    return;
  }
  // Answering a hub's bot would draw another notice, as on NMDC hubs.
  const bool notice = (sender->clientType & adcTypeHub) != 0;
  HubEvent& event = events_.push(notice ? HubEventKind::PrivateNotice : HubEventKind::PrivateChat);
  event.name = sender->nick;
  event.text = textOf(message, 0);
}

}  // namespace corvane
