// Decoders of the general settings block and the hub clock.
#include "MainFormCode.h"

void TForm1::DecodeGeneralSettings() {}
void TForm1::DecodeHubTime() {}
