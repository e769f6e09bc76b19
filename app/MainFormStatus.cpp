// Decoders of the unit information, statistics, run-time error and unit name blocks.
#include "MainFormCode.h"

void TForm1::DecodeUnitInfo() {}
void TForm1::DecodeStatistics() {}
void TForm1::DecodeRunTimeError() {}
void TForm1::DecodeUnitName() {}
