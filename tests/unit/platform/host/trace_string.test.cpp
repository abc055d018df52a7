// A trace string carries bytes as the code points of the same values: every byte,
// written with JsonBytes and read by a JSON parser, comes back as it was.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/host/trace.h"

namespace {

TEST(TraceString, EveryByteComesBackFromTheParsedString) {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  const std::string literal = vpc::JsonBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  const nlohmann::json parsed = nlohmann::json::parse(literal);
  EXPECT_EQ(vpc::BytesOfTraceString(parsed.get<std::string>()), bytes);
}

TEST(TraceString, CyrillicNameAndTailAsWritten) {
  const std::string name = "\xCF\xD0\xCE\xC3.COM";  // "ПРОГ.COM" in CP866
  const std::string literal = vpc::JsonBytes(reinterpret_cast<const uint8_t*>(name.data()), name.size());
  EXPECT_EQ(vpc::BytesOfTraceString(nlohmann::json::parse(literal).get<std::string>()), name);
}

}  // namespace
