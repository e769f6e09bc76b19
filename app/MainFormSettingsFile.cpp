// The settings file: save the hub's settings to a text file and load them back into a hub.
#include "MainFormCode.h"

void TForm1::LoadNextSecondaryRef(int) {}
