#include "demo/demo_webui.h"

namespace corvane::demo {
namespace {

constexpr const char* token = "dEmO-t0ken_42";

std::string reply(const std::string& status, const std::string& extraHeaders, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\nContent-Type: text/html\r\n" + extraHeaders +
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::string entry(const std::string& name, int progress, const std::string& label) {
  return "[\"4A3F9C0D12E5B7A8C9D0E1F2A3B4C5D6E7F8A9B0\",201,\"" + name + "\",734003200," +
         std::to_string(progress) + ",367001600,0,0,0,524288,120,\"" + label +
         "\",3,41,2,17,65536,1,367001600]";
}

}  // namespace

DemoWebui::DemoWebui() : thread_([this] { run(); }) {}

DemoWebui::~DemoWebui() {
  stopping_ = true;
  thread_.join();
}

std::vector<std::string> DemoWebui::takeRequestLines() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> lines;
  lines.swap(requestLines_);
  return lines;
}

void DemoWebui::run() {
  while (!stopping_) {
    if (!peer_.accept(200)) continue;
    if (!peer_.receiveUntil("\r\n\r\n", 5000)) continue;
    const std::string request = peer_.received();
    const std::string requestLine = request.substr(0, request.find("\r\n"));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requestLines_.push_back(requestLine);
    }
    peer_.send(answer(requestLine));
    peer_.closeClient();
  }
}

std::string DemoWebui::answer(const std::string& requestLine) {
  if (requestLine.find("/gui/token.html") != std::string::npos) {
    return reply("200 OK", "Set-Cookie: GUID=demo-cookie-1; path=/\r\n",
                 "<html><div id='token' style='display:none;'>" + std::string(token) +
                     "</div></html>");
  }
  if (requestLine.find("list=1") != std::string::npos) {
    const int progress = listsServed_++ == 0 ? 734 : 1000;
    return reply("200 OK", "",
                 "{\"build\":30303,\"label\":[[\"Linux\",1]],\"torrents\":[" +
                     entry("debian-12.8.0-amd64-netinst.iso", progress, "Linux") +
                     "],\"torrentc\":\"1\"}");
  }
  if (requestLine.find("action=add-url") != std::string::npos) {
    addRequested_ = true;
    return reply("200 OK", "", "{\"build\":30303}");
  }
  return reply("404 Not Found", "", "invalid request");
}

}  // namespace corvane::demo
