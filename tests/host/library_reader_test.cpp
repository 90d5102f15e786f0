// The host's library reader: local files through a read-only mapping, URLs
// over HTTP from a loopback server that lives in the test.
#include "host/library_reader.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <utility>

#include "engine/core/status.h"
#include "engine/library/library_path.h"
#include "host/mapped_file.h"
#include "tests/support/temp_path.h"

namespace library_reader_test {

// Answers GET requests on 127.0.0.1 from a table of path -> (status line,
// body), one request per connection; other paths get 404.
class LoopbackHttpServer {
 public:
  // Port 0 in the bind lets the system pick a free port, which getsockname reads back into port_.
  // The socket already listens when the constructor returns, so a test may connect at once: a
  // connection made before serve() runs waits in the backlog.
  explicit LoopbackHttpServer(std::map<std::string, std::pair<std::string, std::string>> pages)
      : pages_(std::move(pages)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size);
    ::listen(listener_, 8);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // The order matters. serve() polls listener_ until it sees stop_, so the thread must have ended
  // before the descriptor is closed. Destroying a thread that is still joinable would also end the
  // process.
  ~LoopbackHttpServer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      // The 20 ms timeout bounds the wait: without it a server that gets no more connections would
      // stay in poll, and the join in the destructor would not return.
      if (::poll(&p, 1, 20) <= 0) continue;
      int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      answer(client);
      ::close(client);
    }
  }
  // A request may arrive in several pieces, so bytes gather until the blank line that ends the
  // headers. If the peer closes or fails before that, nothing is answered, and serve() closes the
  // connection either way.
  void answer(int client) {
    std::string request;
    char chunk[1024];
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
      if (n <= 0) return;
      request.append(chunk, size_t(n));
    }
    // The path lies between the first two spaces. In "GET /lib.txt HTTP/1.1" start is 4 and the
    // next space is at 12, which gives the 8 characters "/lib.txt".
    size_t start = request.find(' ') + 1;
    std::string path = request.substr(start, request.find(' ', start) - start);
    auto page = pages_.find(path);
    std::pair<std::string, std::string> reply =
        page != pages_.end() ? page->second
                             : std::pair{std::string("404 Not Found"), std::string("no")};
    // The status text goes in as it stands, so a page can add headers of its own after a CRLF, as
    // /moved.txt does with Location. Content-Length counts the body alone.
    std::string response = "HTTP/1.1 " + reply.first +
                           "\r\nContent-Length: " + std::to_string(reply.second.size()) +
                           "\r\nConnection: close\r\n\r\n" + reply.second;
    // A client that stops reading early (a full buffer) makes send fail.
    ::send(client, response.data(), response.size(), MSG_NOSIGNAL);
  }
  std::map<std::string, std::pair<std::string, std::string>> pages_;
  int listener_ = -1;
  int port_ = 0;
  // Set by the destroying thread while serve() reads it in its own, hence atomic.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Sockets this process has open.
int openSockets() {
  // Each entry of /proc/self/fd is a link, and a socket's reads "socket:[...]". The iterator's own
  // descriptor is listed too, but it is a directory and not counted. A link that cannot be read
  // gives an empty target and no exception.
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (target.rfind("socket:", 0) == 0) count++;
  }
  return count;
}

// A port on which nothing listens.
int closedPort() {
  // The system picks a free port, and closing the socket gives it back without listen having been
  // called. A connection there is refused as long as nothing else takes the port.
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(s, reinterpret_cast<sockaddr*>(&address), size);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(s);
  return ntohs(address.sin_port);
}

// What one call of the hook gave. The text is "?" when the hook left the length alone, which keeps
// "no answer" apart from an empty source.
struct Read {
  int status;
  std::string text;  // the bytes counted in the length
};

Read readCandidate(const std::string& candidate, bool url, int32_t capacity) {
  std::string buffer(size_t(capacity), '\0');
  // The hook has to overwrite this -1 for an answer to count. A length of 0 gives "", as for
  // /empty.txt, while -1 gives "?".
  int32_t length = -1;
  int st = readLibraryHook(candidate.c_str(), url, buffer.data(), capacity, &length);
  return {st, length >= 0 ? buffer.substr(0, size_t(length)) : std::string("?")};
}

void writeFile(const std::string& path, const std::string& text) {
  // Binary mode keeps the bytes as given. The stream is a temporary, so the file is flushed and
  // closed by the end of the statement and can be mapped right after.
  std::ofstream(path, std::ios::binary) << text;
}

TEST(LibraryReader, LocalFilesAreMappedReadOnly) {
  const std::string empty = testsupport::tempPath("lib_empty.txt");
  const std::string source = testsupport::tempPath("lib_source.txt");
  writeFile(empty, "");
  // The text is 17 bytes long. Capacity 17 is therefore an exact fit with no room for a
  // terminator, and capacity 8 keeps just "function".
  writeFile(source, "function r = f()\n");
  struct Case {
    std::string path;
    int32_t capacity;
    Read expected;
  } cases[] = {
      {empty, 64, {StatusHookNotMine, "?"}},  // an empty file cannot be mapped
      {testsupport::tempPath("lib_missing.txt"), 64, {StatusHookNotMine, "?"}},
      {::testing::TempDir(), 64, {StatusHookNotMine, "?"}},
      {source, 64, {0, "function r = f()\n"}},
      {source, 17, {0, "function r = f()\n"}},
      // Larger than the buffer: the bytes that fit, and 3 for more room.
      {source, 8, {ErrorDataOverflow, "function"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.capacity));
    Read r = readCandidate(c.path, false, c.capacity);
    EXPECT_EQ(r.status, c.expected.status);
    EXPECT_EQ(r.text, c.expected.text);
  }
  // Without a buffer: only whether the source is there.
  int32_t length = -1;
  EXPECT_EQ(readLibraryHook(source.c_str(), false, nullptr, 0, &length), 0);
  // The length is 0 here and not the file's 17, so a caller cannot learn from this call how large
  // a buffer it needs.
  EXPECT_EQ(length, 0);
  EXPECT_EQ(readLibraryHook(empty.c_str(), false, nullptr, 0, &length), StatusHookNotMine);
  std::remove(empty.c_str());
  std::remove(source.c_str());
}

TEST(LibraryReader, WritableMappingsGrowTheFileToTheSizeAsked) {
  const std::string path = testsupport::tempPath("mapped_rw.bin");
  MappedFile file;
  // The size goes both ways: a writable mapping takes it as the size wanted, a read-only one
  // overwrites it with the size found.
  int64_t size = 5;
  char* view = static_cast<char*>(openMappedFile(&file, path.c_str(), false, &size));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(size, 5);
  std::memcpy(view, "hello", 5);
  closeMappedFile(&file);
  // A handle of -1 marks the mapping as closed, and the same object is opened again below.
  EXPECT_EQ(file.handle, -1);
  // Read-only, the size given back is the file's.
  size = 0;
  view = static_cast<char*>(openMappedFile(&file, path.c_str(), true, &size));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(std::string(view, size_t(size)), "hello");
  closeMappedFile(&file);
  std::remove(path.c_str());
}

TEST(LibraryReader, UrlsAnswerOnlyForSuccessfulTransfers) {
  // Counted before the server exists and compared after the inner block has destroyed it, so a
  // socket the reader leaves open shows up as a difference.
  const int socketsBefore = openSockets();
  {
    const std::string body = "function r = g()\n  r = 1;\nendfunction\n";
    LoopbackHttpServer server({{"/lib.txt", {"200 OK", body}},
                               {"/empty.txt", {"204 No Content", ""}},
                               {"/moved.txt", {"302 Found\r\nLocation: /lib.txt", ""}},
                               {"/gone.txt", {"500 Internal Server Error", body}}});
    // The transfer's final status decides, not the body: /gone.txt carries the same bytes as
    // /lib.txt but is turned down for its 500, while the empty 204 is a valid source of length 0.
    // /moved.txt gives the body of the page its Location names.
    struct Case {
      std::string url;
      int32_t capacity;
      Read expected;
    } cases[] = {
        {server.url("/lib.txt"), 256, {0, body}},
        {server.url("/lib.txt"), int32_t(body.size()), {0, body}},
        {server.url("/empty.txt"), 256, {0, ""}},
        {server.url("/moved.txt"), 256, {0, body}},
        // Cut bodies are not sources: 3, so the reader asks for more room.
        {server.url("/lib.txt"), 10, {ErrorDataOverflow, body.substr(0, 10)}},
        {server.url("/missing.txt"), 256, {StatusHookNotMine, "?"}},
        {server.url("/gone.txt"), 256, {StatusHookNotMine, "?"}},
        {"http://127.0.0.1:" + std::to_string(closedPort()) + "/lib.txt",
         256,
         {StatusHookNotMine, "?"}},
        {"ftp://127.0.0.1:" + std::to_string(closedPort()) + "/lib.txt",
         256,
         {StatusHookNotMine, "?"}},
        {"file:///etc/hostname", 256, {StatusHookNotMine, "?"}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.url + " " + std::to_string(c.capacity));
      Read r = readCandidate(c.url, true, c.capacity);
      EXPECT_EQ(r.status, c.expected.status);
      EXPECT_EQ(r.text, c.expected.text);
    }
    int32_t length = -1;
    EXPECT_EQ(readLibraryHook(server.url("/lib.txt").c_str(), true, nullptr, 0, &length), 0);
    EXPECT_EQ(length, 0);

    // Through the search path: a URL entry gives a sandboxed source.
    setLibrarySearchPath(server.url("/").c_str(), -1);
    char buffer[256];
    int32_t read = 0, line = 0;
    uint8_t sandboxed = 0;
    EXPECT_EQ(
        readLibraryFromSearchPath(nullptr, "lib", "txt", nullptr, buffer, sizeof buffer, &read,
                                  &line, &sandboxed, reinterpret_cast<void*>(&readLibraryHook)),
        0);
    EXPECT_EQ(std::string(buffer, size_t(read)), body);
    EXPECT_EQ(sandboxed, 1);
    // The search path outlives this test, and the server it names is about to go, so it is put
    // back for the tests that follow.
    setLibrarySearchPath(";", 1);
  }
  // Every connection was closed, the server's too.
  EXPECT_EQ(openSockets(), socketsBefore);
}

TEST(LibraryReader, SearchPathLinesAndFilesBesideTheExecutable) {
  // The 15 bytes hold three kinds of line end: CRLF, a lone CR and a lone LF. Each ends one entry,
  // so the CRLF gives no empty entry between lib and more, and the last LF adds none after last.
  setLibrarySearchPathLines("lib\r\nmore\rlast\n", 15);
  char path[1024];
  int n = getLibrarySearchPath(path, sizeof path);
  EXPECT_EQ(std::string(path, size_t(n)), ";lib;more;last");
  setLibrarySearchPath(";", 1);

  // The process id keeps test runs that share the executable's folder from using each other's
  // file.
  const std::string name = std::to_string(getpid()) + "_beside_exe.bin";
  ASSERT_TRUE(writeExecutableFolderFile(name.c_str(), "abc", 3));
  char buffer[3];
  int64_t length = 0;
  EXPECT_TRUE(readExecutableFolderFile(name.c_str(), buffer, 3, &length));
  EXPECT_EQ(std::string(buffer, size_t(length)), "abc");
  // Two bytes are too few for the three in the file, and the read fails. The library hook would
  // hand over the part that fits with an overflow status.
  EXPECT_FALSE(readExecutableFolderFile(name.c_str(), buffer, 2, &length));
  // Writing again replaces the old content: the length read back is 0 and not 3. An empty file
  // counts as read here, unlike in the library hook.
  ASSERT_TRUE(writeExecutableFolderFile(name.c_str(), "", 0));
  EXPECT_TRUE(readExecutableFolderFile(name.c_str(), buffer, 3, &length));
  EXPECT_EQ(length, 0);
  char self[4096];
  // readlink adds no terminator, so the string is built from the count it returns. Cutting after
  // the last slash leaves the folder, where the file was written.
  ssize_t m = ::readlink("/proc/self/exe", self, sizeof self);
  std::string folder(self, size_t(m));
  std::remove((folder.substr(0, folder.rfind('/') + 1) + name).c_str());
}

}  // namespace library_reader_test
