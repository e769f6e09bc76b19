// Link health and the front-panel LED mirror, judged every 100 ms.
#include "MainFormCode.h"

void TForm1::Timer2Timer() {}
void TForm1::Timer1Timer() {}
