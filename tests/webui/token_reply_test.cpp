#include "webui/token_reply.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/loopback_webui.h"

namespace corvane {
namespace {

TEST(ExtractToken, CutsTheContentOfTheTokenDiv) {
  struct Row {
    const char* what;
    std::string reply;
    std::string token;
  };
  const Row rows[] = {
      {"page with headers", test::tokenPage("Dg4k-ZbNf_uXG", "xyz"), "Dg4k-ZbNf_uXG"},
      {"bare div", "<div id='token'>abc</div>", "abc"},
      {"first div wins", "<div id='token'>one</div><div id='token'>two</div>", "one"},
      {"no closing tag: rest of reply", "<div id='token' x>tail of\r\nreply", "tail of\r\nreply"},
      {"closing tag without '>'", "<div id='token'>abc</div", "abc"},
      {"marker missing", "HTTP/1.1 401 Unauthorized\r\n\r\n<div id=\"token\">abc</div>", ""},
      {"nothing inside", "<div id='token' style='display:none;'></div>", ""},
      {"no '>' after marker", "<div id='token'", ""},
      {"'>' at the very end", "<div id='token'>", ""},
      {"empty reply", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(extractToken(row.reply), row.token);
  }
}

TEST(ExtractToken, SearchesHeaderFieldsToo) {
  // The search runs over the raw reply: a marker in a header field counts.
  const std::string reply =
      "HTTP/1.1 200 OK\r\nX-Note: div id='token'>inhead</div\r\n\r\n"
      "<div id='token'>inbody</div>";
  EXPECT_EQ(extractToken(reply), "inhead");
}

TEST(ExtractCookies, JoinsNameValuePairsOfTheHeaderSection) {
  struct Row {
    const char* what;
    std::string reply;
    std::string cookies;
  };
  const Row rows[] = {
      {"token page", test::tokenPage("t", "6gHLsFQ7Dbk1G4Jo2"), "GUID=6gHLsFQ7Dbk1G4Jo2"},
      {"no cookie", test::tokenPage("t", ""), ""},
      {"two cookies in order",
       "HTTP/1.1 200 OK\r\nSet-Cookie: GUID=abc; path=/\r\nSet-Cookie: lang=en\r\n\r\nbody",
       "GUID=abc; lang=en"},
      {"field name in any case, blanks trimmed",
       "HTTP/1.1 200 OK\r\nset-COOKIE:   GUID=abc  ; HttpOnly\r\n\r\n", "GUID=abc"},
      {"later cookie of the same name wins",
       "HTTP/1.1 200 OK\r\nSet-Cookie: GUID=old\r\nSet-Cookie: a=1\r\nSet-Cookie: GUID=new\r\n\r\n",
       "GUID=new; a=1"},
      {"bare LF line ends", "HTTP/1.1 200 OK\nSet-Cookie: GUID=abc\n\nSet-Cookie: x=y\n",
       "GUID=abc"},
      {"body is not searched", "HTTP/1.1 200 OK\r\n\r\nSet-Cookie: GUID=abc\r\n", ""},
      {"status line is not a field", "Set-Cookie: GUID=abc\r\n\r\n", ""},
      {"value without '=' or name skipped",
       "HTTP/1.1 200 OK\r\nSet-Cookie: junk\r\nSet-Cookie: =v\r\nSet-Cookie: GUID=abc\r\n\r\n",
       "GUID=abc"},
      {"control bytes skipped",
       "HTTP/1.1 200 OK\r\nSet-Cookie: GUID=a\rInjected: b\r\nSet-Cookie: ok=1\r\n\r\n", "ok=1"},
      {"cut short in the headers", "HTTP/1.1 200 OK\r\nSet-Cookie: GUID=abc\r\nContent-Le",
       "GUID=abc"},
      {"similar field name", "HTTP/1.1 200 OK\r\nSet-Cookie2: GUID=abc\r\n\r\n", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(extractCookies(row.reply), row.cookies);
  }
}

}  // namespace
}  // namespace corvane
