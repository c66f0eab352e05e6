#include "app/config_file.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <vector>

#include "json/json_value.h"

namespace corvane {
namespace {

// The members of one connection group (WebUI or hub), each of the kind the
// loader needs, in the order they are checked.
bool hasConnectionGroup(const JsonObject& group) {
  return group.has("Address", JsonKind::String) && group.has("Port", JsonKind::Number) &&
         group.has("User", JsonKind::String) && group.has("Pass", JsonKind::String);
}

// An optional member: absent, or present with exactly `kind`. A member of
// another kind, null included, is a mistake in the file, not an absence.
bool absentOrOfKind(const JsonObject& object, const std::string& key, JsonKind kind) {
  return object.get(key).kind() == JsonKind::Unset || object.has(key, kind);
}

// `AddTorrentNicks`: absent, or an array of strings only.
bool hasValidNickList(const JsonObject& root) {
  if (!absentOrOfKind(root, "AddTorrentNicks", JsonKind::Array)) return false;
  const JsonArray& nicks = root.get("AddTorrentNicks").asArray();
  for (std::size_t i = 0; i < nicks.size(); ++i) {
    if (nicks.at(i).kind() != JsonKind::String) return false;
  }
  return true;
}

std::vector<std::string> readNickList(const JsonArray& nicks) {
  std::vector<std::string> list;
  list.reserve(nicks.size());
  for (std::size_t i = 0; i < nicks.size(); ++i) list.emplace_back(nicks.at(i).asString());
  return list;
}

// A TCP port one can connect to.
bool isPort(std::int32_t port) { return port >= 1 && port <= 65535; }

// False, with the outputs partly set, when the port is not one to connect
// to; the caller then drops everything it read.
bool readConnectionGroup(const JsonObject& group, std::string& address, std::int32_t& port,
                         std::string& user, std::string& password) {
  address = group.get("Address").asString();
  port = toInt32(group.get("Port").asNumber());
  user = group.get("User").asString();
  password = group.get("Pass").asString();
  return isPort(port);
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

bool readConfigText(const std::string& path, std::string& text) {
  text.clear();
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return false;
  // Read up to the end rather than to the size the file reports: a folder
  // opens too and reports a size it never delivers, and in text mode fewer
  // bytes than the size may arrive. Zero bytes end the text.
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
  } catch (const std::exception&) {
    // A file too large to hold: no configuration.
    text.clear();
    readAny = false;
  }
  std::fclose(file);
  return readAny;
}

bool parseSettings(std::string_view text, Settings& settings) {
  settings = defaultSettings();
  JsonObject root;
  if (!root.parse(text)) return false;
  if (!root.has("uTorrent", JsonKind::Object)) return false;
  const JsonObject& webui = root.get("uTorrent").asObject();
  if (!hasConnectionGroup(webui)) return false;
  if (!root.has("DC", JsonKind::Object)) return false;
  const JsonObject& hub = root.get("DC").asObject();
  if (!hasConnectionGroup(hub)) return false;
  if (!root.has("RefreshTimeMinutes", JsonKind::Number) || !root.has("UseColour", JsonKind::Bool) ||
      !root.has("AllowAddTorrentByPM", JsonKind::Bool)) {
    return false;
  }
  if (!hasValidNickList(root) || !absentOrOfKind(root, "AcceptMagnetLinks", JsonKind::Bool) ||
      !absentOrOfKind(root, "AllowStatusByPM", JsonKind::Bool)) {
    return false;
  }
  Settings loaded;
  if (!readConnectionGroup(webui, loaded.webuiAddress, loaded.webuiPort, loaded.webuiUser,
                           loaded.webuiPassword) ||
      !readConnectionGroup(hub, loaded.hubAddress, loaded.hubPort, loaded.hubNick,
                           loaded.hubPassword)) {
    return false;
  }
  loaded.refreshMinutes = toInt32(root.get("RefreshTimeMinutes").asNumber());
  loaded.useColour = root.get("UseColour").asBool();
  loaded.allowAddTorrentByPm = root.get("AllowAddTorrentByPM").asBool();
  // Absent optional members read as the defaults: an empty list, false.
  loaded.addTorrentNicks = readNickList(root.get("AddTorrentNicks").asArray());
  loaded.acceptMagnetLinks = root.get("AcceptMagnetLinks").asBool();
  loaded.allowStatusByPm = root.get("AllowStatusByPM").asBool();
  settings = loaded;
  return true;
}

bool loadSettingsFrom(const std::string& path, Settings& settings) {
  std::string text;
  if (!readConfigText(path, text)) {
    settings = defaultSettings();
    return false;
  }
  return parseSettings(text, settings);
}

bool loadSettings(const std::string& path) { return loadSettingsFrom(path, globalSettings); }

}  // namespace corvane
