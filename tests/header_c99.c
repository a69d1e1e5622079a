/* Compiled as strict C99: the public header must stand on its own. */
#include "lumo.h"
int lumo_header_c99_probe(void) { return (int)sizeof(LumoEvent); }
