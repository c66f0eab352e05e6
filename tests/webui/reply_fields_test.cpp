#include "webui/reply_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

TEST(ReplyFields, FindsAFieldInAnyCaseAndTheBodyAfterTheHead) {
  const std::string reply =
      "HTTP/1.1 409 Conflict\r\nserver: Transmission\r\nx-transmission-session-id:  abc123 \r\n"
      "Content-Length: 5\r\n\r\nX-Transmission-Session-Id: not here\r\nbody!";
  EXPECT_EQ(headerField(reply, "X-Transmission-Session-Id"), "abc123");
  EXPECT_EQ(headerField(reply, "Content-Type"), "");
  EXPECT_EQ(replyBody(reply), "X-Transmission-Session-Id: not here\r\nbody!");
  EXPECT_EQ(replyBody("HTTP/1.1 200 OK\nA: b\n\nOk."), "Ok.");
  EXPECT_EQ(replyBody("HTTP/1.1 200 OK\r\nA: b\r\n"), "");
}

TEST(ReplyFields, TellsWhenThePeerClosesAfterTheReply) {
  struct Row {
    std::string head;
    bool closes;
  };
  const Row rows[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false},
      {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", true},
      {"HTTP/1.1 200 OK\r\nconnection: Upgrade, CLOSE\r\n\r\n", true},
      {"HTTP/1.1 200 OK\r\nConnection: keep-alive\r\n\r\n", false},
      {"HTTP/1.0 200 OK\r\n\r\n", true},
      {"HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\n\r\n", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.head);
    EXPECT_EQ(closesConnection(row.head), row.closes);
  }
}

}  // namespace
}  // namespace corvane
