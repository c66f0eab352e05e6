#pragma once
// The program-wide configuration: where the WebUI and the hub are, how to
// log into each, how often to refresh, and what hub users may ask for by
// private message.

#include <cstdint>
#include <string>
#include <vector>

#include "hub/hub_protocol.h"
#include "util/text_encoding.h"
#include "webui/http_client.h"
#include "webui/torrent_clients.h"

namespace corvane {

struct Settings {
  std::string webuiAddress;
  std::int32_t webuiPort = 0;
  std::string webuiUser;
  std::string webuiPassword;
  // Which torrent client's API answers there.
  TorrentApiKind webuiApi = TorrentApiKind::UTorrent;
  std::string hubAddress;
  std::int32_t hubPort = 0;
  std::string hubNick;
  std::string hubPassword;
  // What the hub speaks: "Protocol" in the DC group, NMDC when left out.
  HubProtocol hubProtocol = HubProtocol::Nmdc;
  // What an NMDC hub's texts are written in: "Encoding" in the DC group,
  // UTF-8 when left out (always UTF-8 on ADC).
  TextEncoding hubEncoding;
  // The key print the hub's certificate must have, as `canonicalKeyPrint`
  // writes it: "KeyPrint" in the DC group; empty trusts any certificate.
  std::string hubKeyPrint;
  std::int32_t refreshMinutes = 0;
  bool useColour = false;
  bool allowAddTorrentByPm = false;
  // Who may add torrents by private message: nicks, and "@ops" for the
  // hub's operators; empty lets everyone add.
  std::vector<std::string> addTorrentNicks;
  // A text holding "magnet:?" counts as a link, like one holding ".torrent".
  bool acceptMagnetLinks = false;
  // A private message "!status" is answered with the download progress.
  bool allowStatusByPm = false;
};

// The built-in values used when the configuration file cannot be used.
Settings defaultSettings();

// The WebUI group of `settings`.
WebuiEndpoint webuiEndpoint(const Settings& settings);

// The one instance: filled by `loadSettings` at start-up, read-only afterwards.
extern Settings globalSettings;

}  // namespace corvane
