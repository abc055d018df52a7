// DOSBox as the DOS-harness machines run it, for a back-end that differs only in what
// it gives DOSBox as the case's drive (the DosBox machine: the case folder mounted as
// C:; a disk image through imgmount).
#pragma once

#include <filesystem>
#include <string>

#include "testbed/machines/dos_harness_machine.h"

namespace run {

// Empty when DOSBox can run here; otherwise what is missing.
std::string MissingDosBox();

// Runs headless DOSBox in `folder` with its configuration, HOME and output in
// prepared.root: the [autoexec] runs `drive` (lines that make the case's drive
// current, e.g. "mount c .\nc:\n"), then HARNESS.COM, then exits. False with `error`
// set when DOSBox could not run or ran into the case's timeout.
bool RunHarnessInDosBox(const PreparedCase& prepared, const std::filesystem::path& folder, const std::string& drive,
                        std::string& error);

}  // namespace run
