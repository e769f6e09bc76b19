// Allocation tables and table counts.
#include "MainFormCode.h"

void TForm1::refreshDataPage() {}
void TForm1::DecodeTableCounts() {}
void TForm1::DecodeAllocations(int) {}
