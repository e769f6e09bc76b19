// "Data" page, sub-page "Allocations": the allocation grid and the table counts.
#include "MainFormCode.h"

void TForm1::buildAllocationsPage() {}
