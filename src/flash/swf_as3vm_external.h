// Script values as the host sees them: the description of a value in a LumoDataValue record, shared by
// ExternalInterface.call and the host call-in's results.
#ifndef SWF_AS3VM_EXTERNAL_H
#define SWF_AS3VM_EXTERNAL_H

#include "as3vm.h"

// The type codes of LumoDataValue records.
enum LumoDatatype {
    LUMO_DATA_UNDEFINED = 1,
    LUMO_DATA_NULL = 2,
    LUMO_DATA_BOOLEAN = 3,
    LUMO_DATA_NUMBER = 4,
    LUMO_DATA_UTF8 = 5,
    LUMO_DATA_UTF16 = 6,
    LUMO_DATA_NAME = 7,
    LUMO_DATA_PATH = 8,
    LUMO_DATA_REFERENCE = 9,
    LUMO_DATA_ARRAY = 10,
    LUMO_DATA_OBJECT = 11,
    LUMO_DATA_DISPLAY_OBJECT = 12
};

// Sets the type and payload of a record for the value (the raw value is the caller's to set): 1 when the
// value was described, 0 for the kinds that have no description (Strings, which callers describe
// themselves, functions and closures, class objects, Dictionaries, objects made by a plain function,
// interned names).
int32_t as3vm_value_to_host_data_value(LumoDataValue *record, As3Value value);

#endif
