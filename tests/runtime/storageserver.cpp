#include "storageserver.h"

#include <arpa/inet.h>
#include <fnmatch.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace tarq::test {

// Names are compared without regard to case and the first match wins, so a header that is missing
// and one sent empty both give "". HasHeader tells these two apart.
std::string TRecordedRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : Headers)
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  return "";
}

bool TRecordedRequest::HasHeader(const std::string& name) const {
  for (const auto& header : Headers)
    if (strcasecmp(header.first.c_str(), name.c_str()) == 0) return true;
  return false;
}

std::string ReadFileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFileBytes(const std::string& name, const std::string& bytes) {
  fs::create_directories(fs::path(name).parent_path());
  std::ofstream(name, std::ios::binary) << bytes;
}

namespace {

std::string ReadPath(const fs::path& path) { return ReadFileBytes(path.string()); }
void WritePath(const fs::path& path, const std::string& bytes) { WriteFileBytes(path.string(), bytes); }

// Lowercase hex, two characters per digest byte, so MD5's 16 bytes give the 32 characters that the
// md5 command returns.
std::string Md5(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr);
  std::string text;
  char hex[3];
  for (unsigned int i = 0; i < size; ++i) {
    std::snprintf(hex, sizeof(hex), "%02x", digest[i]);
    text += hex;
  }
  return text;
}

// Only & and < are replaced, which is enough for a file name placed as element text in the
// listings; quotes and > pass through unchanged.
std::string Escaped(const std::string& text) {
  std::string escaped;
  for (char c : text) escaped += c == '&' ? "&amp;" : c == '<' ? "&lt;" : std::string(1, c);
  return escaped;
}

// EVP_EncodeBlock writes 4 characters for each started group of 3 bytes, plus a terminating zero.
// The buffer is sized for that and then cut to the returned length: for "u:p" it holds 5 and keeps
// 4.
std::string Base64(const std::string& bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int size = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                   reinterpret_cast<const unsigned char*>(bytes.data()),
                                   static_cast<int>(bytes.size()));
  text.resize(static_cast<size_t>(size));
  return text;
}

// Paths below the root matching a mask in their last part.
std::vector<fs::path> Matches(const fs::path& root, const std::string& mask, bool folders) {
  const fs::path full = root / mask;
  std::vector<fs::path> found;
  std::error_code ec;
  // With the error_code overload, a missing folder gives no matches instead of throwing.
  for (const auto& entry : fs::directory_iterator(full.parent_path(), ec)) {
    // An entry is kept only when its kind is the one asked for: folders when folders is set, any
    // other entry otherwise.
    if (entry.is_directory() != folders) continue;
    if (fnmatch(full.filename().c_str(), entry.path().filename().c_str(), 0) == 0)
      found.push_back(entry.path());
  }
  // Sorting gives listings, merges and deletions a fixed name order, whatever order the directory
  // returns.
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

// The handler lambdas reach this state through a raw pointer. The destructor stops the server and
// joins its thread before impl_ goes, so no handler outlives it.
struct TStorageServer::TImpl {
  fs::path Root;
  std::unique_ptr<httplib::Server> Server;
  std::thread Thread;
  mutable std::mutex Lock;
  std::vector<TRecordedRequest> Requests;
  TServerFault Fault = TServerFault::None;
  std::string User, Password;

  // The request is copied before the lock is taken, so only the push contends with Requests() and
  // ClearRequests().
  void Record(const httplib::Request& request) {
    TRecordedRequest record{request.method, request.path, request.version, {}, request.body};
    for (const auto& header : request.headers) record.Headers.push_back(header);
    std::lock_guard<std::mutex> guard(Lock);
    Requests.push_back(std::move(record));
  }

  // Answers with the bytes, or fails as told.
  void Answer(httplib::Response& response, const std::string& bytes) {
    // The fault is copied under the lock and the switch runs without it. One answer therefore sees
    // a single fault even if SetFault changes it meanwhile.
    TServerFault fault;
    {
      std::lock_guard<std::mutex> guard(Lock);
      fault = Fault;
    }
    switch (fault) {
      case TServerFault::ErrorStatus:
        response.status = 500;
        response.set_content("<html>Internal error</html>", "text/html");
        return;
      case TServerFault::CloseEarly: {
        // Size+100 bytes are announced, but the provider writes half the content on its first call
        // and returns false on the next one, so the connection ends short. For 10 stored bytes,
        // 110 are announced and 5 are sent. With empty half content, the first call already
        // returns false.
        const std::string half = bytes.substr(0, bytes.size() / 2);
        response.set_content_provider(
            bytes.size() + 100, "application/octet-stream",
            [half](size_t offset, size_t, httplib::DataSink& sink) {
              if (offset == 0 && !half.empty()) sink.write(half.data(), half.size());
              return offset == 0 && !half.empty() ? true : false;
            });
        return;
      }
      case TServerFault::TruncateBody:
        // Unlike CloseEarly, the length sent matches the bytes sent, so the answer is complete on
        // the wire yet holds only half of the stored bytes.
        response.set_content(bytes.substr(0, bytes.size() / 2), "application/octet-stream");
        return;
      case TServerFault::None:
        response.set_content(bytes, "application/octet-stream");
        return;
      case TServerFault::Endless:
      case TServerFault::EndlessGzip:
      case TServerFault::Drip:
        Stream(response, fault);
        return;
    }
  }

  // The sum over all streamed answers. It is atomic because providers run on the server's threads
  // while tests read it.
  std::atomic<int64_t> Streamed{0};

  // Sends an answer of the fault's kind piece by piece, counting the bytes.
  void Stream(httplib::Response& response, TServerFault fault) {
    // State for one answer, shared through a shared_ptr with every provider call, so the deflate
    // stream lives as long as the provider does and is ended when the last copy goes.
    struct TState {
      z_stream Zip{};
      bool Zipping = false;
      int64_t Unpacked = 0;
      ~TState() {
        if (Zipping) deflateEnd(&Zip);
      }
    };
    auto state = std::make_shared<TState>();
    if (fault == TServerFault::EndlessGzip) {
      // A windowBits of 31 (15 plus 16) selects gzip framing; level 9 and memLevel 9 give the
      // strongest compression of the zeros.
      if (deflateInit2(&state->Zip, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("no deflate");
      state->Zipping = true;
    }
    std::atomic<int64_t>* streamed = &Streamed;
    response.set_content_provider(
        "application/octet-stream",
        [fault, state, streamed](size_t offset, httplib::DataSink& sink) {
          std::string piece;
          bool last = false;
          // Two bytes per call after a 100 ms pause. The call whose two bytes reach 600 is the
          // last: 300 calls over about 30 s.
          if (fault == TServerFault::Drip) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            piece = "ab";
            last = offset + 2 >= 600;
          } else if (fault == TServerFault::Endless) {
            // Pieces of 64 KiB. The last is the 2048th, sent at offset 128 MiB minus 64 KiB,
            // because only then does offset plus 64 KiB reach 128 MiB.
            piece.assign(64 * 1024, '\0');
            last = offset + piece.size() >= (size_t{128} << 20);
          } else {
            // Each call deflates one fixed MiB of zeros and counts the uncompressed size. The 64th
            // call brings Unpacked to 64 MiB and finishes the gzip stream.
            static const std::string zeros(1 << 20, '\0');
            state->Unpacked += static_cast<int64_t>(zeros.size());
            last = state->Unpacked >= (int64_t{64} << 20);
            // If deflate fills the buffer, the loop drains it and runs again, until output is left
            // unfilled, which means all output for this flush has been taken.
            std::string out(zeros.size() / 64 + 4096, '\0');
            z_stream& zip = state->Zip;
            zip.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
            zip.avail_in = static_cast<uInt>(zeros.size());
            do {
              zip.next_out = reinterpret_cast<Bytef*>(out.data());
              zip.avail_out = static_cast<uInt>(out.size());
              // Z_SYNC_FLUSH makes each piece decodable as soon as it arrives; Z_FINISH on the
              // last call adds the gzip trailer.
              deflate(&zip, last ? Z_FINISH : Z_SYNC_FLUSH);
              piece.append(out.data(), out.size() - zip.avail_out);
            } while (zip.avail_out == 0);
          }
          // A failed write means the client has gone; returning false stops the answer before the
          // piece is counted, so Streamed holds only bytes handed to the connection.
          if (!sink.write(piece.data(), piece.size())) return false;
          *streamed += static_cast<int64_t>(piece.size());
          // done() ends the answer; until it is called, the provider keeps being called.
          if (last) sink.done();
          return true;
        });
  }

  // Called only for GET and PUT; true means the response is already set and the handler must stop.
  // Under ErrorStatus, a PUT gets a bare 500 here, while a GET of an existing file gets its error
  // page from Answer.
  bool Refused(const httplib::Request& request, httplib::Response& response) {
    std::lock_guard<std::mutex> guard(Lock);
    if (Fault == TServerFault::ErrorStatus && request.method != "GET" && request.method != "POST") {
      response.status = 500;
      return true;
    }
    if (User.empty()) return false;
    // This is compared with the header byte for byte, so the scheme word and its case must match.
    // For user u and password p, the header must be "Basic dTpw".
    const std::string expected = "Basic " + Base64(User + ":" + Password);
    if (request.get_header_value("Authorization") == expected) return false;
    response.status = 401;
    response.set_header("WWW-Authenticate", "Basic realm=\"files\"");
    return true;
  }

  // The command comes in the tarq-FS-command header and its argument, relative to Root, in
  // tarq-FS-path; only put uses the body.
  void Tarqfs(const httplib::Request& request, httplib::Response& response) {
    const std::string command = request.get_header_value("tarq-FS-command");
    const std::string path = request.get_header_value("tarq-FS-path");
    // put stores its file without passing through Answer, so the fault is checked here, before
    // anything is written. The other commands fail through Answer.
    if (command == "put") {
      std::lock_guard<std::mutex> guard(Lock);
      if (Fault == TServerFault::ErrorStatus) {
        response.status = 500;
        return;
      }
    }
    if (command == "get") {
      // A missing file gets 404 before any fault applies.
      if (!fs::is_regular_file(Root / path)) {
        response.status = 404;
        return;
      }
      Answer(response, ReadPath(Root / path));
    } else if (command == "put") {
      WritePath(Root / path, request.body);
      response.set_content("OK", "text/plain");
    } else if (command == "files" || command == "folders") {
      const bool folders = command == "folders";
      std::string xml = folders ? "<folders>" : "<files>";
      for (const fs::path& match : Matches(Root, path, folders))
        xml += (folders ? "<folder>" : "<file>") + Escaped(match.filename().string()) +
               (folders ? "</folder>" : "</file>");
      xml += folders ? "</folders>" : "</files>";
      Answer(response, xml);
    } else if (command == "merge") {
      std::string xml = "<merged>";
      for (const fs::path& match : Matches(Root, path, false)) {
        std::string content = ReadPath(match);
        // Each file loses everything up to its first "?>", its XML declaration, so the pieces can
        // sit inside <merged>. A file without one is copied whole.
        const size_t declarationEnd = content.find("?>");
        xml += declarationEnd == std::string::npos ? content : content.substr(declarationEnd + 2);
      }
      Answer(response, xml + "</merged>");
    } else if (command == "delete") {
      // Matching files go first, then matching folders with everything inside them.
      for (const fs::path& match : Matches(Root, path, false)) fs::remove(match);
      for (const fs::path& match : Matches(Root, path, true)) fs::remove_all(match);
      Answer(response, "OK");
    } else if (command == "copydir") {
      // The argument holds source and target, split at the first blank: "a b" copies the regular
      // files of Root/a into Root/b, overwriting any there. Subfolders are not copied.
      const size_t blank = path.find(' ');
      const fs::path from = Root / path.substr(0, blank), to = Root / path.substr(blank + 1);
      fs::create_directories(to);
      for (const auto& entry : fs::directory_iterator(from))
        if (entry.is_regular_file())
          fs::copy_file(entry.path(), to / entry.path().filename(),
                        fs::copy_options::overwrite_existing);
      Answer(response, "OK");
    } else if (command == "size") {
      // For a missing file, size, age and md5 all answer "0" rather than an error status.
      Answer(response, fs::is_regular_file(Root / path)
                           ? std::to_string(fs::file_size(Root / path)) : "0");
    } else if (command == "age") {
      // Any existing file reports this same fixed age.
      Answer(response, fs::is_regular_file(Root / path) ? "1234567" : "0");
    } else if (command == "md5") {
      Answer(response, fs::is_regular_file(Root / path) ? Md5(ReadPath(Root / path)) : "0");
    } else {
      response.status = 400;
    }
  }
};

TStorageServer::TStorageServer(std::string root, const std::string& certFile,
                               const std::string& keyFile)
    : impl_(std::make_unique<TImpl>()) {
  impl_->Root = root;
  if (certFile.empty())
    impl_->Server = std::make_unique<httplib::Server>();
  else
    impl_->Server = std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str());
  TImpl* impl = impl_.get();
  // matches[1] is everything after the leading slash, taken relative to Root.
  impl->Server->Get(R"(/(.*))", [impl](const httplib::Request& request, httplib::Response& response) {
    impl->Record(request);
    if (impl->Refused(request, response)) return;
    const fs::path file = impl->Root / request.matches[1].str();
    if (!fs::is_regular_file(file)) {
      response.status = 404;
      return;
    }
    impl->Answer(response, ReadPath(file));
  });
  impl->Server->Put(R"(/(.*))", [impl](const httplib::Request& request, httplib::Response& response) {
    impl->Record(request);
    if (impl->Refused(request, response)) return;
    WritePath(impl->Root / request.matches[1].str(), request.body);
    // The answer is 201 with no body, whether the file was new or replaced.
    response.status = 201;
  });
  impl->Server->Post("/", [impl](const httplib::Request& request, httplib::Response& response) {
    impl->Record(request);
    impl->Tarqfs(request, response);
  });
  // Binding to any port lets the system choose a free one; a result of zero or less means no port
  // was bound.
  port_ = impl->Server->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind the test server");
  impl->Thread = std::thread([impl] { impl->Server->listen_after_bind(); });
  // Waits up to about 5 s (500 × 10 ms) for the listening thread to start, so tests can connect as
  // soon as construction returns.
  for (int i = 0; i < 500 && !impl->Server->is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TStorageServer::~TStorageServer() {
  // stop makes listen_after_bind return, which lets the join finish.
  impl_->Server->stop();
  if (impl_->Thread.joinable()) impl_->Thread.join();
}

void TStorageServer::SetFault(TServerFault fault) {
  std::lock_guard<std::mutex> guard(impl_->Lock);
  impl_->Fault = fault;
}

void TStorageServer::RequireLogin(const std::string& user, const std::string& password) {
  std::lock_guard<std::mutex> guard(impl_->Lock);
  impl_->User = user;
  impl_->Password = password;
}

int64_t TStorageServer::StreamedBytes() const { return impl_->Streamed.load(); }

std::vector<TRecordedRequest> TStorageServer::Requests() const {
  std::lock_guard<std::mutex> guard(impl_->Lock);
  return impl_->Requests;
}

void TStorageServer::ClearRequests() {
  std::lock_guard<std::mutex> guard(impl_->Lock);
  impl_->Requests.clear();
}

TRawRecorder::TRawRecorder() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A zeroed address leaves port 0, so bind takes a free port that getsockname then reads back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(listener_, 4) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("cannot listen on loopback");
  }
  port_ = ntohs(address.sin_port);
}

TRawRecorder::~TRawRecorder() { ::close(listener_); }

// Each call accepts at most one connection, within 5 s; a second request needs a second call.
std::string TRawRecorder::Received() {
  pollfd waiting{listener_, POLLIN, 0};
  if (::poll(&waiting, 1, 5000) <= 0) return "";
  const int connection = ::accept(listener_, nullptr, nullptr);
  if (connection < 0) return "";
  std::string bytes;
  char block[4096];
  // The head, then as many body bytes as it announces.
  for (int rounds = 0; rounds < 1000; ++rounds) {
    const size_t headEnd = bytes.find("\r\n\r\n");
    if (headEnd != std::string::npos) {
      size_t length = 0;
      const size_t at = bytes.find("Content-Length: ");
      if (at != std::string::npos && at < headEnd) length = std::stoul(bytes.substr(at + 16));
      if (bytes.size() >= headEnd + 4 + length) break;
    }
    pollfd readable{connection, POLLIN, 0};
    if (::poll(&readable, 1, 5000) <= 0) break;
    const ssize_t got = ::recv(connection, block, sizeof(block), 0);
    if (got <= 0) break;
    bytes.append(block, static_cast<size_t>(got));
  }
  // An HTTP/1.0 answer with a length, followed by closing, tells the client that nothing more
  // comes on this connection.
  const std::string answer = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nOK";
  ::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
  ::close(connection);
  return bytes;
}

}  // namespace tarq::test
