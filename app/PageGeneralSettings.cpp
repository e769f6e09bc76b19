// The "General Settings" page: hub clock, network settings, client-access ranges, port transmission
// control and LED test.
#include "MainFormCode.h"

void TForm1::buildGeneralSettingsPage() {}
