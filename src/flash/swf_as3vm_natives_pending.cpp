// Natives that the class tables bind but whose bodies are not written yet, one entry each. A pending
// native raises IllegalOperationError as an unsupported member does; a pending finaliser has no native
// data to release and does nothing. Writing a native's body means moving its entry out of this table:
// the binding in the class tables stays as it is.
#include "swf_as3vm_registry.h"

#define AS3_PENDING(name) \
    AS3_NATIVE(name) { return as3_native_unsupported(call); }
#define AS3_PENDING_FINALIZER(name) \
    AS3_FINALIZER(name) {                  \
        (void)vm;                         \
        (void)object;                     \
    }

