// The main loop against the loopback test hub: the login as the console
// shows it, the password answer and its refusal, a fresh login after the
// hub closed, and announcements within the hub's flood limits, across its
// restarts and only once it has taken each login.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/refresh.h"
#include "hub/hub_limits.h"
#include "hub/chat_pacer.h"
#include "hub/hub_limits.h"
#include "platform/tick.h"
#include "tests/support/login_rig.h"
#include "tests/support/test_hub.h"

namespace corvane {
namespace {

using test::LoginRig;

TEST(MainLoopLogin, LogsIntoTheHubWithTheDefaultSettings) {
  LoginRig rig;
  rig.start();
  ASSERT_TRUE(rig.logIn()) << rig.output;
  const std::size_t found = rig.output.find("<DCHUB> Found a hub.\n");
  EXPECT_LT(found, rig.output.find("<DCHUB> Joined the hub as '_Corvane'.\n"));
  EXPECT_TRUE(rig.hub.keyAccepted());
  EXPECT_TRUE(rig.runUntilPrinted("<HubSecurity> Welcome to the test hub. Be nice.\n"))
      << rig.output;
  EXPECT_TRUE(rig.hub.loggedIn());
  EXPECT_NE(rig.output.find("<DCHUB> Now talking on 'Test Hub of the Bridge'.\n"),
            std::string::npos);
  EXPECT_EQ(rig.output.find("* Lost connection"), std::string::npos);
}

TEST(MainLoopLogin, AnswersThePasswordRequest) {
  LoginRig rig;
  rig.hub.registered["_Corvane"] = "";  // the default password is empty
  rig.start();
  ASSERT_TRUE(rig.logIn()) << rig.output;
  EXPECT_NE(rig.hub.received().find("|$MyPass |"), std::string::npos) << rig.hub.received();
  EXPECT_TRUE(rig.hub.greeted());
}

TEST(MainLoopLogin, LogsInAfreshAfterTheHubCloses) {
  LoginRig rig;
  rig.start();
  ASSERT_TRUE(rig.logIn()) << rig.output;
  rig.hub.dropClient();
  ASSERT_TRUE(rig.runUntilPrinted("* Retrying connection...\n")) << rig.output;

  const std::size_t retry = rig.output.find("* Retrying connection...\n");
  ASSERT_TRUE(rig.logIn(retry)) << rig.output;
  EXPECT_NE(rig.output.find("<DCHUB> Found a hub.\n", retry), std::string::npos);
  EXPECT_TRUE(rig.hub.keyAccepted());
  EXPECT_TRUE(rig.hub.greeted());
}

TEST(MainLoopLogin, AHubThatNeverFinishesTheLoginIsGivenUpAtTheBoundAndTriedAgain) {
  LoginRig rig;
  rig.loginBoundMs = loginBoundMs;
  const std::uint32_t started = rig.now;
  rig.start();
  // The hub takes the connection and then says nothing.
  ASSERT_TRUE(rig.hub.accept());
  ASSERT_TRUE(rig.runUntilPrinted("* The hub did not finish the login within 60 seconds.\n"))
      << rig.output;
  // Given up at the bound; the same turn then waited out the first pause.
  EXPECT_EQ(rig.now - started, loginBoundMs + MainLoop::reconnectPauseMs);
  EXPECT_NE(rig.output.find("* The hub did not finish the login within 60 seconds.\n"
                            "* Lost connection to the hub! Waiting to retry...\n"),
            std::string::npos)
      << rig.output;
  ASSERT_TRUE(rig.runUntilPrinted("* Retrying connection...\n")) << rig.output;

}

TEST(MainLoopLogin, ALoginThatFinishesHasNoBound) {
  LoginRig rig;
  rig.loginBoundMs = loginBoundMs;
  rig.start();
  rig.clockStopped = true;  // the idle turns before the lock take no time
  ASSERT_TRUE(rig.logIn()) << rig.output;
  rig.clockStopped = false;
  ASSERT_TRUE(rig.runUntilTick(rig.now + 3 * loginBoundMs));
  EXPECT_EQ(rig.output.find("did not finish"), std::string::npos) << rig.output;
  EXPECT_TRUE(rig.loop->hub()->isConnected());
}

TEST(MainLoopLogin, RightPasswordIsSentAtEveryLogin) {
  LoginRig rig;
  rig.hub.registered["_Corvane"] = rig.settings.hubPassword = "s3cret";
  rig.start();
  ASSERT_TRUE(rig.logIn()) << rig.output;
  rig.hub.dropClient();
  ASSERT_TRUE(rig.runUntilPrinted("* Retrying connection...\n")) << rig.output;
  ASSERT_TRUE(rig.logIn(rig.output.find("* Retrying connection...\n"))) << rig.output;
  EXPECT_NE(rig.hub.received().find("|$MyPass s3cret|"), std::string::npos);
  EXPECT_EQ(rig.output.find("* The hub rejected"), std::string::npos);
  EXPECT_EQ(rig.output.find("* Not sending"), std::string::npos);
}

TEST(MainLoopLogin, RejectedPasswordIsNotSentAgainSoTheAddressIsNeverBanned) {
  const std::string rejected =
      "* The hub rejected the password; check Pass in the DC section of corvane.conf.\n";
  LoginRig rig;
  rig.hub.registered["_Corvane"] = "s3cret";
  rig.settings.hubPassword = "s3cert";
  rig.start();
  ASSERT_TRUE(rig.hub.accept());
  ASSERT_TRUE(rig.hub.sendLock());
  ASSERT_TRUE(rig.runUntilPrinted(rejected)) << rig.output;
  EXPECT_NE(rig.hub.received().find("|$MyPass s3cert|"), std::string::npos);
  const std::size_t notice =
      rig.output.find("<DCHUB> The server sent an unknown command: '$BadPass'.\n");
  EXPECT_LT(notice, rig.output.find(rejected));

  // More logins than the hub allows wrong passwords: none sends one.
  const std::string retry = "* Retrying connection...\n";
  const std::string notAgain = "* Not sending the rejected password again.\n";
  std::size_t from = rig.output.find(rejected);
  for (std::size_t login = 0; login < rig.hub.wrongPasswordsBeforeBan; ++login) {
    SCOPED_TRACE(login);
    ASSERT_TRUE(rig.runUntilPrinted(retry, from)) << rig.output;
    from = rig.output.find(retry, from) + retry.size();
    ASSERT_TRUE(rig.hub.accept());
    ASSERT_TRUE(rig.hub.sendLock());
    ASSERT_TRUE(rig.runUntilPrinted(notAgain, from)) << rig.output;
    from = rig.output.find(notAgain, from) + notAgain.size();
    EXPECT_TRUE(rig.hub.keyAccepted());
    EXPECT_EQ(rig.hub.received().find("$MyPass"), std::string::npos);
    rig.hub.dropClient();  // a login left without a password ends
  }
  EXPECT_EQ(rig.hub.wrongPasswords(), 1u);
  EXPECT_FALSE(rig.hub.banned());
  EXPECT_EQ(rig.output.find(rejected, rig.output.find(rejected) + 1), std::string::npos)
      << "said once";
}

std::string finished(const std::string& name) {
  return "\"[Films] " + name + "\" has finished downloading.";
}

std::vector<std::string> names(const std::string& stem, int count) {
  std::vector<std::string> list;
  for (int i = 0; i < count; ++i) list.push_back(stem + std::to_string(i));
  return list;
}

std::vector<std::string> finishedAll(const std::vector<std::string>& list) {
  std::vector<std::string> texts;
  for (const std::string& name : list) texts.push_back(finished(name));
  return texts;
}

TEST(MainLoopLogin, TenAnnouncementsReachTheHubFourPerWindowAndAnswersDoNotWait) {
  LoginRig rig;
  const std::vector<std::string> ten = names("film", 10);
  for (const std::string& name : ten) rig.torrents[name] = 500;
  rig.start();
  ASSERT_TRUE(rig.logIn()) << rig.output;
  ASSERT_TRUE(rig.runUntil([&] { return rig.hub.loggedIn(); }));

  rig.refreshWith(ten, 1000);
  const std::size_t before = rig.output.size();
  // The clock stands still until the message below has come and gone: the
  // wait would otherwise run on to the moment the next texts may leave.
  rig.clockStopped = true;
  rig.turn();
  ASSERT_EQ(rig.hub.mainChat().size(), 4u);
  const std::uint32_t t0 = rig.hub.mainChatTicks()[0];
  std::string lines;
  for (const std::string& text : finishedAll(ten)) lines += text + "\n";
  EXPECT_NE(rig.output.find(lines, before), std::string::npos) << "the console shows all ten at once";

  // A private message and a protocol text go out at once while the chat
  // waits.
  ASSERT_TRUE(rig.hub.sendPrivateFrom("alice", "hello"));
  ASSERT_TRUE(rig.runUntil([&] { return !rig.hub.privateMessages().empty(); }));
  EXPECT_EQ(rig.hub.privateMessages()[0].text, "got: hello");
  rig.loop->hub()->sendRaw("$GetNickList|");
  rig.hubTakesEverything();
  EXPECT_EQ(rig.hub.messages().back(), "$GetNickList");
  EXPECT_EQ(rig.hub.mainChat().size(), 4u);
  rig.clockStopped = false;

  ASSERT_TRUE(rig.runUntil([&] { return rig.hub.mainChat().size() == ten.size(); }));
  EXPECT_EQ(rig.hub.mainChat(), finishedAll(ten));
  const std::uint32_t w = ChatPacer::windowMs;
  EXPECT_EQ(rig.hub.mainChatTicks(), (std::vector<std::uint32_t>{t0, t0, t0, t0, t0 + w, t0 + w,
                                                                 t0 + w, t0 + w, t0 + 2 * w,
                                                                 t0 + 2 * w}));
  EXPECT_EQ(rig.hub.warnings(), 0u);
  EXPECT_FALSE(rig.hub.dropped());
}

TEST(MainLoopLogin, AnnouncementsMadeWhileTheHubIsDownArriveInOrderAfterTheNextLogin) {
  LoginRig rig;
  const std::vector<std::string> early = names("early", 6), late = names("late", 3);
  for (const std::string& name : early) rig.torrents[name] = 500;
  for (const std::string& name : late) rig.torrents[name] = 500;
  rig.start();
  ASSERT_TRUE(rig.logIn()) << rig.output;
  ASSERT_TRUE(rig.runUntil([&] { return rig.hub.loggedIn(); }));
  rig.refreshWith(early, 1000);
  rig.clockStopped = true;  // the hub goes away within the pace's window
  rig.turn();
  ASSERT_EQ(rig.hub.mainChat().size(), 4u);

  // The hub goes away with two still paced; three more finish meanwhile.
  rig.hub.dropClient();
  ASSERT_TRUE(rig.runUntilPrinted("* Lost connection to the hub! Waiting to retry...\n"));
  rig.clockStopped = false;
  ASSERT_TRUE(rig.runUntilPrinted("* Retrying connection...\n")) << rig.output;
  const std::size_t retry = rig.output.find("* Retrying connection...\n");
  rig.refreshWith(late, 1000);
  rig.turn();
  ASSERT_NE(rig.output.find(finished("late2") + "\n", retry), std::string::npos) << rig.output;

  ASSERT_TRUE(rig.logIn(retry)) << rig.output;
  ASSERT_TRUE(rig.runUntil([&] { return rig.hub.mainChat().size() == 5; }));
  EXPECT_EQ(rig.hub.mainChat(), (std::vector<std::string>{finished("early4"), finished("early5"),
                                                           finished("late0"), finished("late1"),
                                                           finished("late2")}));
  const std::string& wire = rig.hub.received();
  EXPECT_LT(wire.find("$MyINFO"), wire.find("<_Corvane> ")) << "chat only after the login";
  EXPECT_EQ(rig.hub.warnings(), 0u);
}

// The hub drops main chat without a word while it is still taking a login:
// announcements held while no client was logged in leave only once the hub
// has sent our own information back, or `loginSettleMs` after we sent it
// when it never does, at the first login and at every one after. The hub's
// own chat meanwhile is shown.
TEST(MainLoopLogin, HeldAnnouncementsLeaveOnlyOnceTheHubHasTakenTheLogin) {
  struct Row {
    const char* what;
    bool sendsInfoBack;  // later, when the test says so; or never
  };
  const Row rows[] = {
      {"the hub sends our information back late", true},
      {"the hub never sends it back", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    LoginRig rig;
    rig.hub.echoesOwnInfo = false;
    const std::vector<std::string> held[] = {names("first", 2), names("second", 2)};
    for (const auto& list : held) {
      for (const std::string& name : list) rig.torrents[name] = 500;
    }
    rig.start();
    rig.turn();  // the first refresh takes the list as it stands
    std::size_t from = 0;
    for (int login = 0; login < 2; ++login) {
      SCOPED_TRACE(login);
      if (login > 0) {
        rig.hub.dropClient();
        ASSERT_TRUE(rig.runUntilPrinted("* Retrying connection...\n", from)) << rig.output;
        from = rig.output.find("* Retrying connection...\n", from);
      }
      // Finished while no client is logged in: held by the loop.
      rig.refreshWith(held[login], 1000);
      rig.turn();
      ASSERT_NE(rig.output.find(finished(held[login].back()) + "\n", from), std::string::npos)
          << rig.output;
      // Time stands still through the login, so that only the hub's word
      // can complete it.
      rig.clockStopped = row.sendsInfoBack;
      ASSERT_TRUE(rig.logIn(from)) << rig.output;
      ASSERT_TRUE(rig.runUntil([&] { return rig.hub.loggedIn(); }));
      ASSERT_TRUE(rig.runUntilPrinted("<HubSecurity> Welcome to the test hub. Be nice.\n", from))
          << "the hub's chat is shown meanwhile";
      const std::uint32_t infoTaken = rig.hub.loggedInAt();
      if (row.sendsInfoBack) {
        for (int i = 0; i < 3; ++i) rig.turn();
        EXPECT_TRUE(rig.hub.mainChat().empty());
        EXPECT_EQ(rig.hub.received().find("<_Corvane> "), std::string::npos);
        ASSERT_TRUE(rig.hub.echoOwnInfo());
      }
      ASSERT_TRUE(rig.runUntil([&] { return rig.hub.mainChat().size() == held[login].size(); }));
      rig.clockStopped = false;
      EXPECT_EQ(rig.hub.mainChat(), finishedAll(held[login]));
      const std::uint32_t leftAt = row.sendsInfoBack ? infoTaken : infoTaken + loginSettleMs;
      EXPECT_EQ(rig.hub.mainChatTicks(), std::vector<std::uint32_t>(held[login].size(), leftAt));
      from = rig.output.size();
    }
    EXPECT_EQ(rig.hub.warnings(), 0u);
  }
}

}  // namespace
}  // namespace corvane
