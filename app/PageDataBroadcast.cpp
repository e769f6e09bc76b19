// "Data" page, sub-page "Contol && Status": the broadcast entries of each port and the broadcast table.
#include "MainFormCode.h"

void TForm1::buildBroadcastPage() {}
