#include "app/config_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <optional>
#include <vector>

#include "json/json_chars.h"
#include "json/json_reader.h"
#include "json/json_value.h"
#include "net/key_print.h"

namespace corvane {
namespace {

// One member the loader needs: its key, its kind, and the words that end
// the sentence "... must be <words>." when it has another kind.
struct Member {
  const char* key;
  JsonKind kind;
  const char* must;
};

constexpr Member addressMember{"Address", JsonKind::String, "a string"};
constexpr Member portMember{"Port", JsonKind::Number, "a number from 1 to 65535"};
constexpr Member userMember{"User", JsonKind::String, "a string"};
constexpr Member passMember{"Pass", JsonKind::String, "a string"};
constexpr Member apiMember{"API", JsonKind::String,
                           "\"uTorrent\", \"qBittorrent\" or \"Transmission\""};
constexpr Member refreshMember{"RefreshTimeMinutes", JsonKind::Number, "a number"};
constexpr Member colourMember{"UseColour", JsonKind::Bool, "true or false"};
constexpr Member addByPmMember{"AllowAddTorrentByPM", JsonKind::Bool, "true or false"};
constexpr Member nicksMember{"AddTorrentNicks", JsonKind::Array, "a list of strings"};
constexpr Member magnetMember{"AcceptMagnetLinks", JsonKind::Bool, "true or false"};
constexpr Member statusMember{"AllowStatusByPM", JsonKind::Bool, "true or false"};
constexpr Member protocolMember{"Protocol", JsonKind::String,
                                "\"NMDC\", \"ADC\", \"NMDCS\" or \"ADCS\""};
constexpr Member encodingMember{"Encoding", JsonKind::String, "a string"};
constexpr Member keyPrintMember{"KeyPrint", JsonKind::String,
                                "\"SHA256/\" and 52 base32 characters"};

// How the user reads a member's place: "\"DC\" / \"Port\"", or "\"UseColour\""
// at the top level (`group` empty).
std::string memberName(std::string_view group, std::string_view key) {
  std::string name;
  if (!group.empty()) name.append("\"").append(group).append("\" / ");
  return name.append("\"").append(key).append("\"");
}

std::string mustBe(std::string_view group, const Member& member) {
  return memberName(group, member.key) + " must be " + member.must + ".";
}

// The fault of a member that must be present with its kind; empty when it
// is. A member of another kind, null included, is a mistake in the file,
// not an absence.
std::string requiredFault(const JsonObject& object, std::string_view group, const Member& member) {
  const JsonKind found = object.get(member.key).kind();
  if (found == member.kind) return {};
  if (found == JsonKind::Unset) return memberName(group, member.key) + " is missing.";
  return mustBe(group, member);
}

// The fault of a member that may be left out; empty when it is absent or
// of its kind.
std::string optionalFault(const JsonObject& object, const Member& member) {
  if (object.get(member.key).kind() == JsonKind::Unset) return {};
  return requiredFault(object, "", member);
}

// Why a text that the reader refused is no configuration: the reader stops
// at once on anything but an object, and otherwise where the object went
// wrong.
std::string documentFault(std::string_view text, std::size_t consumed) {
  std::size_t first = 0;
  while (first < text.size() && json_chars::isSpace(text[first])) ++first;
  const bool isObject = first < text.size() && text[first] == '{';
  return std::string(isObject ? "not JSON" : "not a JSON object") + " (at byte " +
         std::to_string(isObject ? consumed : first) + ").";
}

// A TCP port one can connect to.
bool isPort(std::int32_t port) { return port >= 1 && port <= 65535; }

// Reads the connection group under `group` into the outputs; the fault of
// the first member that is not fit to use, or empty. On a fault the outputs
// may be partly set; the caller then drops everything it read.
std::string readConnectionGroup(const JsonObject& root, const char* group, std::string& address,
                                std::int32_t& port, std::string& user, std::string& password) {
  std::string fault = requiredFault(root, "", Member{group, JsonKind::Object, "an object"});
  if (!fault.empty()) return fault;
  const JsonObject& members = root.get(group).asObject();
  for (const Member* member : {&addressMember, &portMember, &userMember, &passMember}) {
    fault = requiredFault(members, group, *member);
    if (!fault.empty()) return fault;
    if (member == &portMember) {
      // A port out of range is named before the members after it.
      port = toInt32(members.get(portMember.key).asNumber());
      if (!isPort(port)) return mustBe(group, portMember);
    }
  }
  address = members.get(addressMember.key).asString();
  user = members.get(userMember.key).asString();
  password = members.get(passMember.key).asString();
  return {};
}

// Reads the optional API of the torrent client's group into `kind`; the
// fault, or empty. Absent, it stays as it is.
std::string readApiMember(const JsonObject& root, const char* group, TorrentApiKind& kind) {
  const JsonValue& value = root.get(group).asObject().get(apiMember.key);
  if (value.kind() == JsonKind::Unset) return {};
  if (value.kind() != JsonKind::String || !parseTorrentApiKind(value.asString(), kind)) {
    return mustBe(group, apiMember);
  }
  return {};
}

// Reads the hub's optional "Protocol" into `protocol` (left as it is when
// absent); the fault of a value of another kind or naming no protocol, or
// empty.
std::string protocolFault(const JsonObject& root, HubProtocol& protocol) {
  const JsonObject& group = root.get("DC").asObject();
  const JsonValue& value = group.get(protocolMember.key);
  if (value.kind() == JsonKind::Unset) return {};
  if (value.kind() != JsonKind::String || !parseHubProtocol(value.asString(), protocol)) {
    return mustBe("DC", protocolMember);
  }
  return {};
}

// Reads the hub's optional "Encoding" into `encoding` (left as it is when
// absent); the fault of a value of another kind, of a name that is no
// encoding or one the system cannot convert, and of a code page set for
// an ADC hub (`protocol`, with TLS or without), or empty.
std::string encodingFault(const JsonObject& root, HubProtocol protocol, TextEncoding& encoding) {
  const JsonObject& group = root.get("DC").asObject();
  const JsonValue& value = group.get(encodingMember.key);
  if (value.kind() == JsonKind::Unset) return {};
  if (value.kind() != JsonKind::String) return mustBe("DC", encodingMember);
  const std::string name = memberName("DC", encodingMember.key);
  const std::optional<unsigned> codePage = codePageByName(value.asString());
  if (!codePage) {
    return name + " must be \"UTF-8\" or a code page such as \"CP1251\" or \"KOI8-R\".";
  }
  const std::optional<TextEncoding> opened = TextEncoding::open(*codePage);
  if (!opened) {
    return name + " names \"" + codePageName(*codePage) + "\", which this system cannot convert.";
  }
  if ((protocol == HubProtocol::Adc || protocol == HubProtocol::AdcTls) && !opened->isUtf8()) {
    return name + " must be \"UTF-8\" on an ADC hub: ADC speaks nothing else.";
  }
  encoding = *opened;
  return {};
}

// Reads the hub's optional "KeyPrint" into `keyPrint` (canonical; left as
// it is when absent); the fault of a value that is no key print, or of one
// given for a hub outside TLS, where no certificate would be checked
// against it; or empty.
std::string keyPrintFault(const JsonObject& root, HubProtocol protocol, std::string& keyPrint) {
  const JsonValue& value = root.get("DC").asObject().get(keyPrintMember.key);
  if (value.kind() == JsonKind::Unset) return {};
  if (value.kind() != JsonKind::String || !canonicalKeyPrint(value.asString(), keyPrint)) {
    return mustBe("DC", keyPrintMember);
  }
  if (!runsOverTls(protocol)) {
    return memberName("DC", keyPrintMember.key) + " is checked only over TLS: set " +
           memberName("", protocolMember.key) + " to \"NMDCS\" or \"ADCS\".";
  }
  return {};
}

// The fault of the members beside the two groups, or empty.
std::string switchesFault(const JsonObject& root) {
  for (const Member* member : {&refreshMember, &colourMember, &addByPmMember}) {
    std::string fault = requiredFault(root, "", *member);
    if (!fault.empty()) return fault;
  }
  std::string fault = optionalFault(root, nicksMember);
  if (!fault.empty()) return fault;
  const JsonArray& nicks = root.get(nicksMember.key).asArray();
  for (std::size_t i = 0; i < nicks.size(); ++i) {
    if (nicks.at(i).kind() != JsonKind::String) return mustBe("", nicksMember);
  }
  for (const Member* member : {&magnetMember, &statusMember}) {
    fault = optionalFault(root, *member);
    if (!fault.empty()) return fault;
  }
  return {};
}

std::vector<std::string> readNickList(const JsonArray& nicks) {
  std::vector<std::string> list;
  list.reserve(nicks.size());
  for (std::size_t i = 0; i < nicks.size(); ++i) list.emplace_back(nicks.at(i).asString());
  return list;
}

bool isFolder(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

// Why the file at `path` gave no text: opening it failed with `openError`,
// or (0) it opened and then could not be read.
std::string unreadableFault(const std::string& path, int openError) {
  if (openError == ENOENT) return "no such file.";
  // Some systems refuse to open a folder as a file, with a denied
  // permission; others open it and fail the first read.
  if (isFolder(path)) return "a folder, not a file.";
  if (openError == EACCES) return "cannot be read (permission denied).";
  return "cannot be read.";
}

}  // namespace

std::int32_t toInt32(double number) {
  if (std::isnan(number)) return 0;
  constexpr double lowest = std::numeric_limits<std::int32_t>::min();
  constexpr double highest = std::numeric_limits<std::int32_t>::max();
  if (number <= lowest) return std::numeric_limits<std::int32_t>::min();
  if (number >= highest) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(number);  // in range: truncates toward zero
}

bool readConfigText(const std::string& path, std::string& text, std::string& problem) {
  text.clear();
  problem.clear();
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    problem = unreadableFault(path, errno);
    return false;
  }
  // Read up to the end rather than to the size the file reports: a folder
  // opens too on some systems and reports a size it never delivers. The
  // bytes are taken as they stand, so that an offset in the text is one in
  // the file on every system. Zero bytes end the text.
  bool readAny = false;
  try {
    char block[4096];
    for (;;) {
      const std::size_t count = std::fread(block, 1, sizeof block, file);
      if (count == 0) break;
      readAny = true;
      const void* const zero = std::memchr(block, '\0', count);
      if (zero != nullptr) {
        text.append(block, static_cast<std::size_t>(static_cast<const char*>(zero) - block));
        break;
      }
      text.append(block, count);
    }
    if (!readAny) problem = std::ferror(file) != 0 ? unreadableFault(path, 0) : "empty file.";
  } catch (const std::exception&) {
    // A file too large to hold: no configuration.
    text.clear();
    readAny = false;
    problem = "too large to read.";
  }
  std::fclose(file);
  return readAny;
}

bool parseSettings(std::string_view text, Settings& settings, std::string& problem) {
  settings = defaultSettings();
  JsonObject root;
  std::size_t consumed = 0;
  if (!readJsonDocument(text, root, consumed)) {
    problem = documentFault(text, consumed);
    return false;
  }
  Settings loaded;
  problem = readConnectionGroup(root, "uTorrent", loaded.webuiAddress, loaded.webuiPort,
                                loaded.webuiUser, loaded.webuiPassword);
  if (problem.empty()) problem = readApiMember(root, "uTorrent", loaded.webuiApi);
  if (problem.empty()) {
    problem = readConnectionGroup(root, "DC", loaded.hubAddress, loaded.hubPort, loaded.hubNick,
                                  loaded.hubPassword);
  }
  if (problem.empty()) problem = protocolFault(root, loaded.hubProtocol);
  if (problem.empty()) problem = encodingFault(root, loaded.hubProtocol, loaded.hubEncoding);
  if (problem.empty()) problem = keyPrintFault(root, loaded.hubProtocol, loaded.hubKeyPrint);
  if (problem.empty()) problem = switchesFault(root);
  if (!problem.empty()) return false;
  loaded.refreshMinutes = toInt32(root.get(refreshMember.key).asNumber());
  loaded.useColour = root.get(colourMember.key).asBool();
  loaded.allowAddTorrentByPm = root.get(addByPmMember.key).asBool();
  // Absent optional members read as the defaults: an empty list, false.
  loaded.addTorrentNicks = readNickList(root.get(nicksMember.key).asArray());
  loaded.acceptMagnetLinks = root.get(magnetMember.key).asBool();
  loaded.allowStatusByPm = root.get(statusMember.key).asBool();
  settings = loaded;
  return true;
}

bool loadSettingsFrom(const std::string& path, Settings& settings, std::string& problem) {
  std::string text;
  if (!readConfigText(path, text, problem)) {
    settings = defaultSettings();
    return false;
  }
  return parseSettings(text, settings, problem);
}

bool loadSettings(const std::string& path, std::string& problem) {
  return loadSettingsFrom(path, globalSettings, problem);
}

}  // namespace corvane
