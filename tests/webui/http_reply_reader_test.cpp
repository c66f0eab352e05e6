#include "webui/http_reply_reader.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace corvane {
namespace {

constexpr std::size_t roomyLimit = 1 << 20;

enum class End { Open, Complete, Malformed };

struct Outcome {
  End end = End::Open;
  std::string reply;
  std::size_t announced = 0;
};

End endOf(const HttpReplyReader& reader) {
  if (reader.isComplete()) return End::Complete;
  if (reader.isMalformed()) return End::Malformed;
  return End::Open;
}

// Feeds `pieces` in order and reads the outcome.
Outcome feed(const std::vector<std::string>& pieces, std::size_t limit = roomyLimit) {
  HttpReplyReader reader(limit);
  for (const std::string& piece : pieces) reader.append(piece);
  Outcome outcome;
  outcome.end = endOf(reader);
  outcome.announced = reader.announcedBodySize();
  EXPECT_EQ(reader.wantsMore(), outcome.end == End::Open && !reader.isOverLimit());
  const std::size_t held = reader.size();
  outcome.reply = reader.take();
  EXPECT_EQ(held, outcome.reply.size());
  return outcome;
}

// The same bytes fed whole, cut once at every position, and byte by byte
// must give the same outcome.
void expectSameAtEveryCut(const std::string& bytes, End end, const std::string& reply) {
  const Outcome whole = feed({bytes});
  EXPECT_EQ(whole.end, end);
  EXPECT_EQ(whole.reply, reply);
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const Outcome halves = feed({bytes.substr(0, cut), bytes.substr(cut)});
    ASSERT_EQ(halves.end, end);
    ASSERT_EQ(halves.reply, reply);
    ASSERT_EQ(halves.announced, whole.announced);
  }
  std::vector<std::string> bytewise;
  for (const char c : bytes) bytewise.emplace_back(1, c);
  const Outcome single = feed(bytewise);
  EXPECT_EQ(single.end, end);
  EXPECT_EQ(single.reply, reply);
}

const std::string okHead = "HTTP/1.1 200 OK\r\n";
const std::string chunkedHead = okHead + "Transfer-Encoding: chunked\r\n\r\n";

TEST(HttpReplyReader, FramedRepliesAreCompleteWithoutTheClose) {
  struct Row {
    const char* what;
    std::string bytes;
    std::string reply;  // empty: the bytes as they are
  };
  const std::string wiki = chunkedHead +
                           "4;name=value\r\nWiki\r\n5 ; ext=\"quoted\"\r\npedia\r\n"
                           "E\r\n in\r\n\r\nchunks.\r\n0;last\r\nExpires: never\r\nX-Sum: 1\r\n\r\n";
  const Row rows[] = {
      {"keep-alive with Content-Length",
       okHead + "Content-Length: 5\r\nConnection: keep-alive\r\n\r\nhello", ""},
      {"bytes beyond the length are not the reply's",
       okHead + "Content-Length: 2\r\n\r\nhello", okHead + "Content-Length: 2\r\n\r\nhe"},
      {"empty body", okHead + "Content-Length: 0\r\n\r\n", ""},
      {"a body holding an empty line",
       okHead + "Content-Length: 10\r\n\r\nab\r\n\r\ncdef", ""},
      {"field names in any case", okHead + "content-LENGTH:  3 \r\n\r\nabc", ""},
      {"lines ended by LF alone", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", ""},
      {"the same length twice", okHead + "Content-Length: 2\r\nContent-Length: 2\r\n\r\nok", ""},
      {"no body for 204", "HTTP/1.1 204 No Content\r\nServer: x\r\n\r\n", ""},
      {"chunked", chunkedHead + "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", chunkedHead + "hello world"},
      {"chunked with extensions and a trailer", wiki, chunkedHead + "Wikipedia in\r\n\r\nchunks."},
      {"chunk sizes in either case, leading zeros",
       chunkedHead + "0000A\r\n0123456789\r\na\r\nabcdefghij\r\n000\r\n\r\n",
       chunkedHead + "0123456789abcdefghij"},
      {"chunked lines ended by LF alone", chunkedHead + "2\nok\n0\n\n", chunkedHead + "ok"},
      {"chunked beside a Content-Length",
       okHead + "Content-Length: 100\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n",
       okHead + "Content-Length: 100\r\nTransfer-Encoding: chunked\r\n\r\nok"},
      {"chunked last of several codings, any case",
       okHead + "transfer-encoding: gzip, CHUNKED\r\n\r\n1\r\nz\r\n0\r\n\r\n",
       okHead + "transfer-encoding: gzip, CHUNKED\r\n\r\nz"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    expectSameAtEveryCut(row.bytes, End::Complete, row.reply.empty() ? row.bytes : row.reply);
  }
}

// The callers search the head they get for the reply's own fields (the
// token page's cookie): an interim reply's head must not be there.
TEST(HttpReplyReader, InterimRepliesAreReadPastAndLeftOut) {
  const std::string finalReply =
      okHead + "Set-Cookie: GUID=final; path=/\r\nContent-Length: 2\r\n\r\nok";
  const std::string continued = "HTTP/1.1 100 Continue\r\n\r\n";
  struct Row {
    const char* what;
    std::string bytes;
    End end;
    std::string reply;
  };
  const Row rows[] = {
      {"100 Continue", continued + finalReply, End::Complete, finalReply},
      {"102 with a field, lines ended by LF alone",
       "HTTP/1.1 102 Processing\nX-Step: 1\n\n" + finalReply, End::Complete, finalReply},
      {"103 setting a cookie of its own",
       "HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n"
       "Set-Cookie: GUID=early\r\n\r\n" + finalReply,
       End::Complete, finalReply},
      {"framing fields of its own frame nothing",
       "HTTP/1.1 100 Continue\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n" +
           finalReply,
       End::Complete, finalReply},
      {"several in a row", continued + continued + "HTTP/1.1 199 Misc\r\n\r\n" + finalReply,
       End::Complete, finalReply},
      {"before a chunked reply", continued + chunkedHead + "2\r\nok\r\n0\r\n\r\n",
       End::Complete, chunkedHead + "ok"},
      {"before a reply that has not ended its head", continued + okHead + "Content-Le",
       End::Open, okHead + "Content-Le"},
      {"alone, then the close", continued, End::Open, ""},
      {"101 is no interim reply: the bytes after it are the body",
       "HTTP/1.1 101 Switching Protocols\r\n\r\n" + finalReply, End::Open,
       "HTTP/1.1 101 Switching Protocols\r\n\r\n" + finalReply},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    expectSameAtEveryCut(row.bytes, row.end, row.reply);
  }
}

TEST(HttpReplyReader, UnframedOrCutShortRepliesWaitForTheCloseAndGiveWhatArrived) {
  const std::string lengthHead = okHead + "Content-Length: ";
  struct Row {
    const char* what;
    std::string bytes;
    std::string reply;  // empty: the bytes as they are
  };
  const Row rows[] = {
      {"no framing", "HTTP/1.0 200 OK\r\nServer: x\r\n\r\nbody \r\n\r\n to the close", ""},
      {"not HTTP at all", "{\"torrents\":[]}", ""},
      {"the head alone", okHead + "Content-Length: 4\r\n", ""},
      {"a coding other than chunked", okHead + "Transfer-Encoding: gzip\r\n\r\n\x1f\x8b", ""},
      {"Content-Length larger than what arrives", okHead + "Content-Length: 100\r\n\r\npartial",
       ""},
      {"a chunk cut short", chunkedHead + "5\r\nhello\r\n6\r\n wo", chunkedHead + "hello wo"},
      {"the trailer cut short", chunkedHead + "2\r\nok\r\n0\r\nX: 1\r\n", chunkedHead + "ok"},
      {"a length that is not a number", lengthHead + "12abc\r\n\r\nbody", ""},
      {"a negative length", lengthHead + "-1\r\n\r\nbody", ""},
      {"an empty length", lengthHead + "\r\n\r\nbody", ""},
      {"two lengths that differ", lengthHead + "2\r\nContent-Length: 3\r\n\r\nabc", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    expectSameAtEveryCut(row.bytes, End::Open, row.reply.empty() ? row.bytes : row.reply);
  }
}

TEST(HttpReplyReader, BrokenChunkedFramingStopsAndKeepsWhatWasDecoded) {
  struct Row {
    const char* what;
    std::string bytes;
    std::string reply;
  };
  const Row rows[] = {
      {"a chunk size that is not hex", chunkedHead + "2\r\nok\r\nzz\r\nmore\r\n0\r\n\r\n",
       chunkedHead + "ok"},
      {"no chunk size", chunkedHead + "\r\nok\r\n0\r\n\r\n", chunkedHead},
      {"a negative chunk size", chunkedHead + "-1\r\nok\r\n", chunkedHead},
      {"a hex prefix", chunkedHead + "0x5\r\nhello\r\n", chunkedHead},
      {"a blank before the size", chunkedHead + " 5\r\nhello\r\n", chunkedHead},
      {"digits after a blank", chunkedHead + "5 5\r\nhello\r\n", chunkedHead},
      {"a size beyond 64 bits", chunkedHead + "10000000000000000\r\nx\r\n", chunkedHead},
      {"a CR not followed by LF", chunkedHead + "5\rhello\r\n", chunkedHead},
      {"data longer than its size", chunkedHead + "5\r\nhelloXX\r\n0\r\n\r\n",
       chunkedHead + "hello"},
      {"a chunk-size line over its limit",
       chunkedHead + "2;" + std::string(httpMaxChunkLineBytes, 'e') + "\r\nok\r\n0\r\n\r\n",
       chunkedHead},
      {"a trailer over its limit",
       chunkedHead + "2\r\nok\r\n0\r\nX: " + std::string(httpMaxTrailerBytes, 't') + "\r\n\r\n",
       chunkedHead + "ok"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.bytes.size() < 200) {
      expectSameAtEveryCut(row.bytes, End::Malformed, row.reply);
    } else {
      const Outcome outcome = feed({row.bytes});
      EXPECT_EQ(outcome.end, End::Malformed);
      EXPECT_EQ(outcome.reply, row.reply);
    }
  }
}

TEST(HttpReplyReader, AnnouncedBodySizeIsTheContentLengthWithinTheLimit) {
  struct Row {
    const char* what;
    std::string bytes;
    std::size_t announced;
  };
  const std::string huge = okHead + "Content-Length: 99999999999999999999999999\r\n\r\n";
  const Row rows[] = {
      {"a length", okHead + "Content-Length: 234\r\n\r\n", 234},
      {"the room the limit leaves", okHead + "Content-Length: 960\r\n\r\n", 960},
      {"beyond the limit", okHead + "Content-Length: 961\r\n\r\n", 960},
      {"beyond 64 bits", huge, 1000 - huge.size()},
      {"the head not ended yet", okHead + "Content-Length: 234\r\n", 0},
      {"chunked", okHead + "Transfer-Encoding: chunked\r\nContent-Length: 7\r\n\r\n", 0},
      {"no length", okHead + "\r\n", 0},
      {"not HTTP", "Content-Length: 5\r\n\r\n", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    HttpReplyReader reader(1000);
    reader.append(row.bytes);
    EXPECT_EQ(reader.announcedBodySize(), row.announced);
  }
}

TEST(HttpReplyReader, KeepsAtMostTheLimitWhateverTheReplyAnnounces) {
  const std::string lengthHead = okHead + "Content-Length: ";
  struct Row {
    const char* what;
    std::string bytes;
    std::size_t limit;
    bool overLimit;
    End end;
    std::string reply;
  };
  const std::string exact = lengthHead + "4\r\n\r\nbody";
  const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
  const Row rows[] = {
      {"exactly the limit", exact, exact.size(), false, End::Complete, exact},
      {"a byte more", exact, exact.size() - 1, true, End::Open, exact.substr(0, exact.size() - 1)},
      {"a head longer than the limit", okHead + "Server: x\r\n\r\n", 10, true, End::Open,
       okHead.substr(0, 10)},
      {"an absurd length", lengthHead + "99999999999999999999\r\n\r\n0123456789", 50, true,
       End::Open, (lengthHead + "99999999999999999999\r\n\r\n0123456789").substr(0, 50)},
      {"a chunk larger than the room", chunkedHead + "ffffffffffffffff\r\n0123456789",
       chunkedHead.size() + 4, true, End::Open, chunkedHead + "0123"},
      {"decoded chunks up to the limit", chunkedHead + "3\r\nabc\r\n3\r\ndef\r\n0\r\n\r\n",
       chunkedHead.size() + 6, false, End::Complete, chunkedHead + "abcdef"},
      {"unframed bytes past the limit", "raw bytes", 3, true, End::Open, "raw"},
      {"an interim head counts though it is left out", interim + exact,
       interim.size() + exact.size() - 1, true, End::Open, exact.substr(0, exact.size() - 1)},
      {"an interim head and the reply within the limit", interim + exact,
       interim.size() + exact.size(), false, End::Complete, exact},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    HttpReplyReader reader(row.limit);
    reader.append(row.bytes);
    reader.append("more");
    EXPECT_EQ(reader.isOverLimit(), row.overLimit);
    EXPECT_EQ(endOf(reader), row.end);
    EXPECT_FALSE(reader.wantsMore() && row.overLimit);
    EXPECT_LE(reader.size(), row.limit);
    EXPECT_EQ(reader.take(), row.reply);
  }
}

TEST(HttpReplyReader, TakeLeavesTheReaderReadyForTheNextReply) {
  HttpReplyReader reader(100);
  reader.append(chunkedHead + "2\r\nok\r\n0\r\n\r\n");
  ASSERT_TRUE(reader.isComplete());
  EXPECT_EQ(reader.take(), chunkedHead + "ok");
  EXPECT_EQ(reader.size(), 0u);
  EXPECT_TRUE(reader.wantsMore());
  const std::string next = okHead + "Content-Length: 3\r\n\r\nnew";
  reader.append(next);
  EXPECT_TRUE(reader.isComplete());
  EXPECT_EQ(reader.announcedBodySize(), 3u);
  EXPECT_EQ(reader.take(), next);
}

}  // namespace
}  // namespace corvane
