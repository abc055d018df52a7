// A QMP connection to one QEMU on its Unix socket: commands in, answers out, events
// skipped. Used by the FreeDOS machine and by the booted PC.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace emulators {

class Qmp {
 public:
  // Each answer waits at most `answerLimit`.
  explicit Qmp(std::chrono::seconds answerLimit) : answerLimit_(answerLimit) {}
  Qmp(const Qmp&) = delete;
  Qmp& operator=(const Qmp&) = delete;
  ~Qmp() { Close(); }

  // QEMU makes its socket soon after it starts: tries every 50 ms for `limit`.
  bool Connect(const std::filesystem::path& socketPath, std::chrono::milliseconds limit);
  bool connected() const { return fd_ >= 0; }

  // Sends `command`; true with its "return" value in `answer`.
  bool Execute(const nlohmann::json& command, nlohmann::json* answer = nullptr);

  // `size` bytes of guest memory from `address` (QMP's pmemsave into `scratch`);
  // false when QEMU wrote none.
  bool ReadMemory(uint32_t address, size_t size, const std::filesystem::path& scratch, std::string& bytes);

  void Close();

 private:
  bool TryConnect(const std::filesystem::path& socketPath);
  bool ReadMessage(nlohmann::json& message);

  std::chrono::seconds answerLimit_;
  int fd_ = -1;
  std::string buffer_;
};

}  // namespace emulators
