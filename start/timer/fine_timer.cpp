// Placeholder until the fine timer lands: start-up does nothing yet.
#include "start/timer/fine_timer.h"

void SetTimerMode2() {}
void SetTimerMode3() {}
int32_t ReadFineTime() { return 0; }
void FineTimerStartup() {}
