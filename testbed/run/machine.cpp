// The machine registry and the batch run every back-end shares.
#include "testbed/run/machine.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <thread>

namespace run {

namespace {

// The map is a local static because registrations run during static initialisation, in no fixed
// order across files; it is built by whichever call comes first.
std::map<std::string, std::unique_ptr<Machine>>& Registry() {
  static std::map<std::string, std::unique_ptr<Machine>> machines;
  return machines;
}

}  // namespace

MachineRegistration::MachineRegistration(std::unique_ptr<Machine> machine) {
  // The name is taken before the pointer is moved away. A second machine of the same name replaces
  // the first.
  const std::string name = machine->Name();
  Registry()[name] = std::move(machine);
}

std::vector<std::string> MachineNames() {
  std::vector<std::string> names;
  for (const auto& [name, machine] : Registry()) names.push_back(name);
  return names;
}

const Machine& MachineNamed(const std::string& name) {
  const auto found = Registry().find(name);
  if (found == Registry().end()) throw std::invalid_argument("no test machine " + name);
  return *found->second;
}

int ParallelRuns() {
  const char* setting = std::getenv("VIREN_PARALLEL_RUNS");
  const int runs = setting ? std::atoi(setting) : 4;
  // Text that is no number reads as 0 and so gives 1 run; a setting of 100 gives 32.
  return std::clamp(runs, 1, 32);
}

std::vector<RunResult> Machine::RunAll(const std::vector<Scenario>& scenarios) const {
  // Sized beforehand, so each worker writes only to its own slot and needs no lock.
  std::vector<RunResult> results(scenarios.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    // The atomic counter gives each index to one worker, which takes another when its run ends.
    // Run is therefore called from several threads at once.
    for (size_t i = next++; i < scenarios.size(); i = next++) results[i] = Run(scenarios[i]);
  };
  std::vector<std::thread> workers;
  // No more threads than scenarios; an empty list starts none.
  const size_t count = std::min(scenarios.size(), static_cast<size_t>(ParallelRuns()));
  for (size_t i = 0; i < count; ++i) workers.emplace_back(work);
  for (std::thread& worker : workers) worker.join();
  return results;
}

}  // namespace run
