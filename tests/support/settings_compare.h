#pragma once
// Comparing whole settings in tests and fuzz checks: every field, so that a
// setting added later is compared once it is added here.

#include "app/settings.h"

namespace corvane {
namespace test {

inline bool sameSettings(const Settings& a, const Settings& b) {
  return a.webuiAddress == b.webuiAddress && a.webuiPort == b.webuiPort &&
         a.webuiUser == b.webuiUser && a.webuiPassword == b.webuiPassword &&
         a.webuiApi == b.webuiApi &&
         a.hubAddress == b.hubAddress && a.hubPort == b.hubPort && a.hubNick == b.hubNick &&
         a.hubPassword == b.hubPassword && a.hubProtocol == b.hubProtocol &&
         a.hubEncoding.codePage() == b.hubEncoding.codePage() && a.hubKeyPrint == b.hubKeyPrint &&
         a.refreshMinutes == b.refreshMinutes &&
         a.useColour == b.useColour && a.allowAddTorrentByPm == b.allowAddTorrentByPm &&
         a.addTorrentNicks == b.addTorrentNicks && a.acceptMagnetLinks == b.acceptMagnetLinks &&
         a.allowStatusByPm == b.allowStatusByPm;
}

}  // namespace test
}  // namespace corvane
