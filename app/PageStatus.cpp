// The status page: the hub's front panel with its LEDs, identity, counters and the unit name.
#include "MainFormCode.h"

void TForm1::buildStatusPage() {}
