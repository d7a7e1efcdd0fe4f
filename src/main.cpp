#include "shell/shell.h"

// The command line is ignored: everything comes from the working directory.
int main() { return WinMain(); }
