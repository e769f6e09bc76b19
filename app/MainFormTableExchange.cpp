// Table exchange: the item lists of the transmit and receive tables.
#include "MainFormCode.h"

void TForm1::FillTableExchangeLists() {}
