// Bramlyne Native: the process entry. It reads no argument of its own command line.
#include "platform/startup.h"

int main(int, char**) { return bramlyne::platform::run(); }
