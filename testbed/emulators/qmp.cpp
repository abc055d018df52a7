// The QMP client: one JSON message a line each way over a Unix socket.
#include "testbed/emulators/qmp.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "testbed/run/files.h"

namespace emulators {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// `limit` adds up only the pauses between attempts: 120 ms allows three, after 0, 50 and 100 ms,
// and zero allows none. Time spent inside an attempt comes on top.
bool Qmp::Connect(const fs::path& socketPath, std::chrono::milliseconds limit) {
  constexpr auto kInterval = std::chrono::milliseconds(50);
  for (auto waited = std::chrono::milliseconds(0); waited < limit; waited += kInterval) {
    if (TryConnect(socketPath)) return true;
    // A failed attempt can leave the socket open and part of a greeting buffered; both must go
    // before the next one.
    Close();
    std::this_thread::sleep_for(kInterval);
  }
  return false;
}

bool Qmp::Execute(const json& command, json* answer) {
  const std::string text = command.dump() + "\n";
  if (fd_ < 0 || write(fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
  for (json message; ReadMessage(message);) {
    // Events can arrive ahead of the answer. Each message read has its own time limit, so skipped
    // events lengthen the total wait.
    if (message.contains("event")) continue;
    if (!message.contains("return")) return false;
    if (answer != nullptr) *answer = message["return"];
    return true;
  }
  return false;
}

bool Qmp::ReadMemory(uint32_t address, size_t size, const fs::path& scratch, std::string& bytes) {
  std::error_code ignored;
  // An old dump must not pass for this one if QEMU writes nothing.
  fs::remove(scratch, ignored);
  bytes.clear();
  if (!Execute({{"execute", "pmemsave"},
                {"arguments", {{"val", address}, {"size", size}, {"filename", scratch.string()}}}})) {
    return false;
  }
  bytes = run::ReadFile(scratch);
  return true;
}

void Qmp::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  buffer_.clear();
}

bool Qmp::TryConnect(const fs::path& socketPath) {
  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socketPath.string();
  // The path needs room for its terminating null as well, so one that exactly fills sun_path is
  // refused rather than cut short.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
  json greeting;
  // QEMU greets first and accepts other commands only after qmp_capabilities, so the order is
  // fixed.
  return ReadMessage(greeting) && greeting.contains("QMP") && Execute({{"execute", "qmp_capabilities"}});
}

bool Qmp::ReadMessage(json& message) {
  // One deadline covers the whole message; pieces trickling in do not extend it.
  const auto deadline = Clock::now() + answerLimit_;
  for (;;) {
    // The buffer comes before the socket: one read may bring an event and the answer together, and
    // poll would not report the second line again.
    if (const size_t end = buffer_.find('\n'); end != std::string::npos) {
      // With exceptions off, a malformed line yields a discarded value; it is still removed from
      // the buffer and reported as false.
      message = json::parse(buffer_.substr(0, end), nullptr, false);
      buffer_.erase(0, end + 1);
      return !message.is_discarded();
    }
    pollfd waiting{fd_, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || poll(&waiting, 1, static_cast<int>(left)) <= 0) return false;
    char chunk[4096];
    const ssize_t got = read(fd_, chunk, sizeof chunk);
    if (got <= 0) return false;
    buffer_.append(chunk, static_cast<size_t>(got));
  }
}

}  // namespace emulators
