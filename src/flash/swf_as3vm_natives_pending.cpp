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

// shared by members of several classes
AS3_PENDING(as3_TextField_get_flag_byte)
AS3_PENDING(as3_TextField_set_flag_byte)

// flash.text.TextField
AS3_PENDING(as3_TextField_construct)
AS3_PENDING(as3_TextField_set_wordWrap)
AS3_PENDING(as3_TextField_set_multiline)
AS3_PENDING(as3_TextField_get_width)
AS3_PENDING(as3_TextField_set_width)
AS3_PENDING(as3_TextField_get_height)
AS3_PENDING(as3_TextField_set_height)
AS3_PENDING(as3_TextField_get_selectedText)
AS3_PENDING(as3_TextField_get_antiAliasType)
AS3_PENDING(as3_TextField_set_antiAliasType)
AS3_PENDING(as3_TextField_get_autoSize)
AS3_PENDING(as3_TextField_set_autoSize)
AS3_PENDING(as3_TextField_get_backgroundColor)
AS3_PENDING(as3_TextField_set_backgroundColor)
AS3_PENDING(as3_TextField_get_borderColor)
AS3_PENDING(as3_TextField_set_borderColor)
AS3_PENDING(as3_TextField_get_bottomScrollV)
AS3_PENDING(as3_TextField_get_caretIndex)
AS3_PENDING(as3_TextField_get_defaultTextFormat)
AS3_PENDING(as3_TextField_set_defaultTextFormat)
AS3_PENDING(as3_TextField_get_gridFitType)
AS3_PENDING(as3_TextField_set_gridFitType)
AS3_PENDING(as3_TextField_get_htmlText)
AS3_PENDING(as3_TextField_set_htmlText)
AS3_PENDING(as3_TextField_get_length)
AS3_PENDING(as3_TextField_get_maxChars)
AS3_PENDING(as3_TextField_set_maxChars)
AS3_PENDING(as3_TextField_get_maxScrollH)
AS3_PENDING(as3_TextField_get_maxScrollV)
AS3_PENDING(as3_TextField_get_numLines)
AS3_PENDING(as3_TextField_get_restrict)
AS3_PENDING(as3_TextField_set_restrict)
AS3_PENDING(as3_TextField_get_scrollH)
AS3_PENDING(as3_TextField_set_scrollH)
AS3_PENDING(as3_TextField_get_scrollV)
AS3_PENDING(as3_TextField_set_scrollV)
AS3_PENDING(as3_TextField_get_selectionBeginIndex)
AS3_PENDING(as3_TextField_get_selectionEndIndex)
AS3_PENDING(as3_TextField_get_sharpness_thickness)
AS3_PENDING(as3_TextField_set_sharpness_thickness)
AS3_PENDING(as3_TextField_get_text)
AS3_PENDING(as3_TextField_set_text)
AS3_PENDING(as3_TextField_get_textColor)
AS3_PENDING(as3_TextField_set_textColor)
AS3_PENDING(as3_TextField_get_textHeight)
AS3_PENDING(as3_TextField_get_textWidth)
AS3_PENDING(as3_TextField_get_type)
AS3_PENDING(as3_TextField_set_type)
AS3_PENDING(as3_TextField_appendText)
AS3_PENDING(as3_TextField_getCharBoundaries)
AS3_PENDING(as3_TextField_getCharIndexAtPoint)
AS3_PENDING(as3_TextField_getFirstCharInParagraph)
AS3_PENDING(as3_TextField_getLineIndexAtPoint)
AS3_PENDING(as3_TextField_getLineIndexOfChar)
AS3_PENDING(as3_TextField_getLineLength)
AS3_PENDING(as3_TextField_getLineMetrics)
AS3_PENDING(as3_TextField_getLineOffset)
AS3_PENDING(as3_TextField_getLineText)
AS3_PENDING(as3_TextField_getParagraphLength)
AS3_PENDING(as3_TextField_getTextFormat)
AS3_PENDING(as3_TextField_replaceSelectedText)
AS3_PENDING(as3_TextField_replaceText)
AS3_PENDING(as3_TextField_setSelection)
AS3_PENDING(as3_TextField_setTextFormat)
