// The companions' check of their command tail, by the launch protocol.
#include "companions/launch_tail.h"

#include "common/identity.h"
#include "common/launch_protocol.h"

bool ReadLaunchKeyword(ShortString& keyword) {
  StringView word;
  const bool accepted = AcceptLaunchTail(ProgramCommandLine(), SystemIdentityView(Identity::kLaunchToken), word);
  keyword = word;
  return accepted;
}
