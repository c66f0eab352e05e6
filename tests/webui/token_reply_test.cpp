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

// Only a refusal of the credentials is named; any other failure has its
// own line, and a body that mentions a status is no status.
TEST(RefusedLoginStatus, NamesOnly401And403OfTheStatusLine) {
  const struct {
    const char* what;
    std::string reply;
    int status;
  } rows[] = {
      {"401", "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\n\r\n", 401},
      {"403", "HTTP/1.1 403 Forbidden\r\n\r\n", 403},
      {"403 without a reason, HTTP/1.0", "HTTP/1.0 403\r\n\r\n", 403},
      {"bare LF", "HTTP/1.1 401 Unauthorized\n\n", 401},
      {"status line only", "HTTP/1.1 401", 401},
      {"200", test::tokenPage("t", "g"), 0},
      {"400", "HTTP/1.1 400 ERROR\r\n\r\ninvalid request", 0},
      {"404", "HTTP/1.1 404 Not Found\r\n\r\n", 0},
      {"407, a proxy's", "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n", 0},
      {"4010 is no code", "HTTP/1.1 4010 x\r\n\r\n", 0},
      {"in the body only", "HTTP/1.1 200 OK\r\n\r\nHTTP/1.1 401 Unauthorized", 0},
      {"not HTTP", "401 Unauthorized", 0},
      {"empty", "", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(refusedLoginStatus(row.reply), row.status);
  }
}

}  // namespace
}  // namespace corvane
