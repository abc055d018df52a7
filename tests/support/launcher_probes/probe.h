// A test stand-in for one of the launcher's children: it shows what it found at its
// start (its tail, the screen, the cursor, the child-run vectors), waits for one
// key, so that the test harness takes the screen, and ends with a chosen code.
#pragma once

// `name` is the file the probe stands in for, e.g. "START.DLL"; the exit code is the
// number in the file `codeFile` (e.g. "START.RC"), 0 when there is none.
void RunProbe(const char* name, const char* codeFile);
