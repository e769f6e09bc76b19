// "Apply to Port", the connection kinds and the serial-port list.
#include "MainFormCode.h"

void TForm1::Button2Click() {}
void TForm1::RadioButton1Click() {}
void TForm1::ListSerialPorts(QListWidget *) {}
void TForm1::ListBox1DblClick() {}
void TForm1::CheckBox5Click() {}
void TForm1::Label59Click() {}
void TForm1::SelectComPort(short) {}
QString TForm1::DigitsOnly(const QString &text) { return text; }
