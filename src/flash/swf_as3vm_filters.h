// The filter classes as other natives see them: filter objects from native records.
#ifndef SWF_AS3VM_FILTERS_H
#define SWF_AS3VM_FILTERS_H

#include "as3vm_native.h"

struct FilterRecord;

// A new filter object of the record's kind (DropShadowFilter for 0 ... GradientBevelFilter for 7) holding a
// copy of the record with its own copies of the owned arrays; the none value for any other kind.
As3Value lumo_as3_filter_from_native(As3Vm *vm, const struct FilterRecord *record);

#endif
