// Port settings, link statistics and activity of the four serial ports.
#include "MainFormCode.h"

void TForm1::refreshPortPage(int) {}
void TForm1::DecodePortSettings(int) {}
void TForm1::DecodeLinkStats(int) {}

int TForm1::InterfaceModeIndex(int) const {
    return -1;
}
