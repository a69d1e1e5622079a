// Compiled as C++ on its own: the public header must need nothing else.
#include "lumo.h"
int lumo_header_cxx_probe() { return (int)sizeof(LumoEvent); }
