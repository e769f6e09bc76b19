// The one-second poll, the request slots it fires, and the dispatch of every result by its handle.
#include "MainFormCode.h"

void TForm1::Timer3Timer() {}
void TForm1::Button1Click() {}
void TForm1::ReadPortSettings() {}
void TForm1::Mbaxp1ResultOk(short) {}
void TForm1::Mbaxp1ResultError(short, short) {}
void TForm1::Label4Click() {}
