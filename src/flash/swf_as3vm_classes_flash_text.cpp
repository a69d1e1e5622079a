// Built-in classes of flash.text: one row per class and one per member, in registration order.
#include "swf_as3vm_registry.h"

#include "swf_display.h"

// The natives these classes bind.
AS3_NATIVE(as3_display_object_construct);
// StaticText adds this one getter and no setter, so its text is read-only to scripts.
AS3_NATIVE(as3_StaticText_get_text);
// These float getters serve TextLineMetrics. Their setter counterparts are not declared here
// because the table binds none of them. The getters are shared with the geometry classes, so they
// have to stay free of text-specific behaviour.
AS3_NATIVE(as3_get_f32_field4);
AS3_NATIVE(as3_get_f32_field5);
AS3_NATIVE(as3_get_f32_field1);
AS3_NATIVE(as3_get_f32_field0);
AS3_NATIVE(as3_get_f32_field2);
AS3_NATIVE(as3_get_f32_field3);
AS3_NATIVE(as3_TextField_construct);
// The wordWrap and multiline setters have named natives although their getters read plain flags. A
// write therefore runs code that an ordinary flag setter would skip, while the flag must still end
// up holding the new value for the getter to see it.
AS3_NATIVE(as3_TextField_set_wordWrap);
AS3_NATIVE(as3_TextField_set_multiline);
// In the Flash API width and height are already properties of DisplayObject. TextField binds its
// own versions, so a change to the general display object code may not affect text fields.
AS3_NATIVE(as3_TextField_get_width);
AS3_NATIVE(as3_TextField_set_width);
AS3_NATIVE(as3_TextField_get_height);
AS3_NATIVE(as3_TextField_set_height);
AS3_NATIVE(as3_TextField_get_selectedText);
AS3_NATIVE(as3_TextField_get_antiAliasType);
AS3_NATIVE(as3_TextField_set_antiAliasType);
AS3_NATIVE(as3_TextField_get_autoSize);
AS3_NATIVE(as3_TextField_set_autoSize);
AS3_NATIVE(as3_TextField_get_backgroundColor);
AS3_NATIVE(as3_TextField_set_backgroundColor);
AS3_NATIVE(as3_TextField_get_borderColor);
AS3_NATIVE(as3_TextField_set_borderColor);
// The last visible line depends on the scroll position and on the layout, so it has a getter
// alone, as do maxScrollH, maxScrollV and numLines.
AS3_NATIVE(as3_TextField_get_bottomScrollV);
AS3_NATIVE(as3_TextField_get_caretIndex);
AS3_NATIVE(as3_TextField_get_defaultTextFormat);
AS3_NATIVE(as3_TextField_set_defaultTextFormat);
AS3_NATIVE(as3_TextField_get_gridFitType);
AS3_NATIVE(as3_TextField_set_gridFitType);
// The htmlText and text properties are two views of the same contents in the Flash API, so the
// four natives behind them have to be kept consistent.
AS3_NATIVE(as3_TextField_get_htmlText);
AS3_NATIVE(as3_TextField_set_htmlText);
AS3_NATIVE(as3_TextField_get_length);
AS3_NATIVE(as3_TextField_get_maxChars);
AS3_NATIVE(as3_TextField_set_maxChars);
AS3_NATIVE(as3_TextField_get_maxScrollH);
AS3_NATIVE(as3_TextField_get_maxScrollV);
AS3_NATIVE(as3_TextField_get_numLines);
AS3_NATIVE(as3_TextField_get_restrict);
AS3_NATIVE(as3_TextField_set_restrict);
AS3_NATIVE(as3_TextField_get_scrollH);
AS3_NATIVE(as3_TextField_set_scrollH);
AS3_NATIVE(as3_TextField_get_scrollV);
AS3_NATIVE(as3_TextField_set_scrollV);
// The selection bounds can be read here but have no setters. A script moves the selection through
// setSelection, which takes both ends in one call.
AS3_NATIVE(as3_TextField_get_selectionBeginIndex);
AS3_NATIVE(as3_TextField_get_selectionEndIndex);
// One getter serves both sharpness and thickness, and one setter does the same, so an edit made
// for one property also affects the other.
AS3_NATIVE(as3_TextField_get_sharpness_thickness);
AS3_NATIVE(as3_TextField_set_sharpness_thickness);
AS3_NATIVE(as3_TextField_get_text);
AS3_NATIVE(as3_TextField_set_text);
AS3_NATIVE(as3_TextField_get_textColor);
AS3_NATIVE(as3_TextField_set_textColor);
AS3_NATIVE(as3_TextField_get_textHeight);
AS3_NATIVE(as3_TextField_get_textWidth);
AS3_NATIVE(as3_TextField_get_type);
AS3_NATIVE(as3_TextField_set_type);
// Character and line positions in the methods below are zero-based in the Flash API, unlike
// scrollV, whose first line is 1. Mixing the two conventions gives results that are off by one.
AS3_NATIVE(as3_TextField_appendText);
AS3_NATIVE(as3_TextField_getCharBoundaries);
AS3_NATIVE(as3_TextField_getCharIndexAtPoint);
AS3_NATIVE(as3_TextField_getFirstCharInParagraph);
AS3_NATIVE(as3_TextField_getLineIndexAtPoint);
AS3_NATIVE(as3_TextField_getLineIndexOfChar);
AS3_NATIVE(as3_TextField_getLineLength);
AS3_NATIVE(as3_TextField_getLineMetrics);
AS3_NATIVE(as3_TextField_getLineOffset);
AS3_NATIVE(as3_TextField_getLineText);
AS3_NATIVE(as3_TextField_getParagraphLength);
AS3_NATIVE(as3_TextField_getTextFormat);
AS3_NATIVE(as3_TextField_replaceSelectedText);
AS3_NATIVE(as3_TextField_replaceText);
AS3_NATIVE(as3_TextField_setSelection);
AS3_NATIVE(as3_TextField_setTextFormat);
AS3_NATIVE(as3_TextFormat_construct);
// In the Flash API a null TextFormat property means that the format leaves that setting alone. A
// plain float field cannot express this, so the shared float accessors could not replace these
// natives.
AS3_NATIVE(as3_TextFormat_get_align);
AS3_NATIVE(as3_TextFormat_set_align);
AS3_NATIVE(as3_TextFormat_get_blockIndent);
AS3_NATIVE(as3_TextFormat_set_blockIndent);
AS3_NATIVE(as3_TextFormat_get_bold);
AS3_NATIVE(as3_TextFormat_set_bold);
AS3_NATIVE(as3_TextFormat_get_bullet);
AS3_NATIVE(as3_TextFormat_set_bullet);
AS3_NATIVE(as3_TextFormat_get_color);
AS3_NATIVE(as3_TextFormat_set_color);
AS3_NATIVE(as3_TextFormat_get_font);
AS3_NATIVE(as3_TextFormat_set_font);
AS3_NATIVE(as3_TextFormat_get_indent);
AS3_NATIVE(as3_TextFormat_set_indent);
AS3_NATIVE(as3_TextFormat_get_italic);
AS3_NATIVE(as3_TextFormat_set_italic);
AS3_NATIVE(as3_TextFormat_get_kerning);
AS3_NATIVE(as3_TextFormat_set_kerning);
AS3_NATIVE(as3_TextFormat_get_leading);
AS3_NATIVE(as3_TextFormat_set_leading);
AS3_NATIVE(as3_TextFormat_get_leftMargin);
AS3_NATIVE(as3_TextFormat_set_leftMargin);
AS3_NATIVE(as3_TextFormat_get_letterSpacing);
AS3_NATIVE(as3_TextFormat_set_letterSpacing);
AS3_NATIVE(as3_TextFormat_get_rightMargin);
AS3_NATIVE(as3_TextFormat_set_rightMargin);
AS3_NATIVE(as3_TextFormat_get_size);
AS3_NATIVE(as3_TextFormat_set_size);
// This getter belongs to the tabStops property and returns slot 0 as it stands. The matching
// as3_TextFormat_set_tabStops must store its result in that slot, since the getter does no
// conversion or lookup of its own.
AS3_NATIVE(as3_get_slot0);
AS3_NATIVE(as3_TextFormat_set_tabStops);
AS3_NATIVE(as3_TextFormat_get_underline);
AS3_NATIVE(as3_TextFormat_set_underline);
AS3_NATIVE(as3_Font_construct);
AS3_NATIVE(as3_Font_get_fontName);
AS3_NATIVE(as3_Font_get_fontStyle);
AS3_NATIVE(as3_Font_get_fontType);
// Bound as a static method, so it is called on the Font class without a font instance, whereas
// hasGlyphs asks about one particular font.
AS3_NATIVE(as3_Font_enumerateFonts);
AS3_NATIVE(as3_Font_hasGlyphs);
// Used by StaticText and TextField. Neither names EventDispatcher as its direct base, but both
// descend from it through DisplayObject in the Flash class tree, so their rows carry its
// finalizer.
AS3_FINALIZER(as3_EventDispatcher_finalize);

// No method has a working native, and the constructor is unsupported too. The table still makes
// the names known, so a lookup of one finds an entry bound to the unsupported native.
static const As3BuiltinMember k_TextSnapshot[] = {
    AS3_HIDDEN(1),
    AS3_METHOD("findText", as3_native_unsupported),
    AS3_METHOD("getSelected", as3_native_unsupported),
    AS3_METHOD("getSelectedText", as3_native_unsupported),
    AS3_METHOD("getText", as3_native_unsupported),
    AS3_METHOD("getTextRunInfo", as3_native_unsupported),
    AS3_METHOD("hitTestTextNearPos", as3_native_unsupported),
    AS3_METHOD("setSelectColor", as3_native_unsupported),
    AS3_METHOD("setSelected", as3_native_unsupported),
};

// The rest of the behaviour comes from the base class DisplayObject, and the constructor is the
// general display object one, not a native specific to text.
static const As3BuiltinMember k_StaticText[] = {
    AS3_GETTER("text", as3_StaticText_get_text),
};

// Constant tables like this one pair the name a script writes with the string it receives. The
// strings are lower case here, and code that takes an antiAliasType value must match them exactly.
static const As3BuiltinMember k_AntiAliasType[] = {
    AS3_CONSTANT_STRING("ADVANCED", "advanced"),
    AS3_CONSTANT_STRING("NORMAL", "normal"),
};

// These are the strings a script compares fontType with, so the getter on Font should use the same
// spelling.
static const As3BuiltinMember k_FontType[] = {
    AS3_CONSTANT_STRING("DEVICE", "device"),
    AS3_CONSTANT_STRING("EMBEDDED", "embedded"),
};

// DEFAULT yields the string default, which is a value in its own right and not null or an empty
// setting.
static const As3BuiltinMember k_TextDisplayMode[] = {
    AS3_CONSTANT_STRING("CRT", "crt"),
    AS3_CONSTANT_STRING("DEFAULT", "default"),
    AS3_CONSTANT_STRING("LCD", "lcd"),
};

// The value is not simply the name in lower case: DARK_COLOR yields dark and LIGHT_COLOR yields
// light, without the suffix.
static const As3BuiltinMember k_TextColorType[] = {
    AS3_CONSTANT_STRING("DARK_COLOR", "dark"),
    AS3_CONSTANT_STRING("LIGHT_COLOR", "light"),
};

// Values for the gridFitType property of TextField, whose named getter and setter have to
// understand these three strings.
static const As3BuiltinMember k_GridFitType[] = {
    AS3_CONSTANT_STRING("NONE", "none"),
    AS3_CONSTANT_STRING("PIXEL", "pixel"),
    AS3_CONSTANT_STRING("SUBPIXEL", "subpixel"),
};

// Values for the type property of TextField: in the Flash API input lets the user edit the field
// and dynamic does not.
static const As3BuiltinMember k_TextFieldType[] = {
    AS3_CONSTANT_STRING("DYNAMIC", "dynamic"),
    AS3_CONSTANT_STRING("INPUT", "input"),
};

// Values for autoSize. In the Flash API the last three name the side or centre that stays put
// while the field resizes, and none turns resizing off.
static const As3BuiltinMember k_TextFieldAutoSize[] = {
    AS3_CONSTANT_STRING("NONE", "none"),
    AS3_CONSTANT_STRING("LEFT", "left"),
    AS3_CONSTANT_STRING("RIGHT", "right"),
    AS3_CONSTANT_STRING("CENTER", "center"),
};

// The rows are not listed in storage order. Float fields 0 to 5 hold width, height, leading, x,
// ascent and descent, so the native that fills in a metrics object must write them in that order;
// exchanging fields 4 and 5, for instance, would swap ascent and descent for scripts. The setters
// are unsupported and so is the constructor, which leaves getLineMetrics on TextField as the way
// to obtain such an object.
static const As3BuiltinMember k_TextLineMetrics[] = {
    AS3_GETTER("ascent", as3_get_f32_field4),
    AS3_SETTER("ascent", as3_native_unsupported),
    AS3_GETTER("descent", as3_get_f32_field5),
    AS3_SETTER("descent", as3_native_unsupported),
    AS3_GETTER("height", as3_get_f32_field1),
    AS3_SETTER("height", as3_native_unsupported),
    AS3_GETTER("width", as3_get_f32_field0),
    AS3_SETTER("width", as3_native_unsupported),
    AS3_GETTER("leading", as3_get_f32_field2),
    AS3_SETTER("leading", as3_native_unsupported),
    AS3_GETTER("x", as3_get_f32_field3),
    AS3_SETTER("x", as3_native_unsupported),
};

// Boolean properties use the flag macros, whose second argument is a bare identifier and not a
// string, so they need no native declared above. The setters for wordWrap and multiline are the
// exceptions and stand apart from their getters, so check both places when changing either
// property. Reading styleSheet gives null while writing it goes to the type error native, and
// contextMenu has just a getter, bound to that same native. The methods are supported except
// getImageReference.
static const As3BuiltinMember k_TextField[] = {
    AS3_FLAG_GETTER("alwaysShowSelection", always_show_selection),
    AS3_FLAG_SETTER("alwaysShowSelection", always_show_selection),
    AS3_FLAG_GETTER("background", background),
    AS3_FLAG_SETTER("background", background),
    AS3_FLAG_GETTER("condenseWhite", condense_white),
    AS3_FLAG_SETTER("condenseWhite", condense_white),
    AS3_FLAG_GETTER("displayAsPassword", display_as_password),
    AS3_FLAG_SETTER("displayAsPassword", display_as_password),
    AS3_FLAG_GETTER("embedFonts", embed_fonts),
    AS3_FLAG_SETTER("embedFonts", embed_fonts),
    AS3_FLAG_GETTER("mouseWheelEnabled", mouse_wheel_enabled),
    AS3_FLAG_SETTER("mouseWheelEnabled", mouse_wheel_enabled),
    AS3_FLAG_GETTER("useRichTextClipboard", use_rich_text_clipboard),
    AS3_FLAG_SETTER("useRichTextClipboard", use_rich_text_clipboard),
    AS3_SETTER("wordWrap", as3_TextField_set_wordWrap),
    AS3_SETTER("multiline", as3_TextField_set_multiline),
    AS3_FLAG_GETTER("wordWrap", word_wrap),
    AS3_FLAG_GETTER("multiline", multiline),
    AS3_FLAG_GETTER("selectable", selectable),
    AS3_FLAG_SETTER("selectable", selectable),
    AS3_GETTER("width", as3_TextField_get_width),
    AS3_SETTER("width", as3_TextField_set_width),
    AS3_GETTER("height", as3_TextField_get_height),
    AS3_SETTER("height", as3_TextField_set_height),
    AS3_GETTER("selectedText", as3_TextField_get_selectedText),
    AS3_GETTER("antiAliasType", as3_TextField_get_antiAliasType),
    AS3_SETTER("antiAliasType", as3_TextField_set_antiAliasType),
    AS3_GETTER("autoSize", as3_TextField_get_autoSize),
    AS3_SETTER("autoSize", as3_TextField_set_autoSize),
    AS3_GETTER("backgroundColor", as3_TextField_get_backgroundColor),
    AS3_SETTER("backgroundColor", as3_TextField_set_backgroundColor),
    AS3_FLAG_GETTER("border", border),
    AS3_FLAG_SETTER("border", border),
    AS3_GETTER("borderColor", as3_TextField_get_borderColor),
    AS3_SETTER("borderColor", as3_TextField_set_borderColor),
    AS3_GETTER("bottomScrollV", as3_TextField_get_bottomScrollV),
    AS3_GETTER("caretIndex", as3_TextField_get_caretIndex),
    AS3_GETTER("contextMenu", as3_native_type_error),
    AS3_GETTER("defaultTextFormat", as3_TextField_get_defaultTextFormat),
    AS3_SETTER("defaultTextFormat", as3_TextField_set_defaultTextFormat),
    AS3_GETTER("gridFitType", as3_TextField_get_gridFitType),
    AS3_SETTER("gridFitType", as3_TextField_set_gridFitType),
    AS3_GETTER("htmlText", as3_TextField_get_htmlText),
    AS3_SETTER("htmlText", as3_TextField_set_htmlText),
    AS3_GETTER("length", as3_TextField_get_length),
    AS3_GETTER("maxChars", as3_TextField_get_maxChars),
    AS3_SETTER("maxChars", as3_TextField_set_maxChars),
    AS3_GETTER("maxScrollH", as3_TextField_get_maxScrollH),
    AS3_GETTER("maxScrollV", as3_TextField_get_maxScrollV),
    AS3_GETTER("numLines", as3_TextField_get_numLines),
    AS3_GETTER("restrict", as3_TextField_get_restrict),
    AS3_SETTER("restrict", as3_TextField_set_restrict),
    AS3_GETTER("scrollH", as3_TextField_get_scrollH),
    AS3_SETTER("scrollH", as3_TextField_set_scrollH),
    AS3_GETTER("scrollV", as3_TextField_get_scrollV),
    AS3_SETTER("scrollV", as3_TextField_set_scrollV),
    AS3_GETTER("selectionBeginIndex", as3_TextField_get_selectionBeginIndex),
    AS3_GETTER("selectionEndIndex", as3_TextField_get_selectionEndIndex),
    AS3_GETTER("sharpness", as3_TextField_get_sharpness_thickness),
    AS3_SETTER("sharpness", as3_TextField_set_sharpness_thickness),
    AS3_GETTER("styleSheet", as3_native_return_null),
    AS3_SETTER("styleSheet", as3_native_type_error),
    AS3_GETTER("text", as3_TextField_get_text),
    AS3_SETTER("text", as3_TextField_set_text),
    AS3_GETTER("textColor", as3_TextField_get_textColor),
    AS3_SETTER("textColor", as3_TextField_set_textColor),
    AS3_GETTER("textHeight", as3_TextField_get_textHeight),
    AS3_GETTER("textWidth", as3_TextField_get_textWidth),
    AS3_GETTER("thickness", as3_TextField_get_sharpness_thickness),
    AS3_SETTER("thickness", as3_TextField_set_sharpness_thickness),
    AS3_GETTER("type", as3_TextField_get_type),
    AS3_SETTER("type", as3_TextField_set_type),
    AS3_METHOD("appendText", as3_TextField_appendText),
    AS3_METHOD("getCharBoundaries", as3_TextField_getCharBoundaries),
    AS3_METHOD("getCharIndexAtPoint", as3_TextField_getCharIndexAtPoint),
    AS3_METHOD("getFirstCharInParagraph", as3_TextField_getFirstCharInParagraph),
    AS3_METHOD("getImageReference", as3_native_unsupported),
    AS3_METHOD("getLineIndexAtPoint", as3_TextField_getLineIndexAtPoint),
    AS3_METHOD("getLineIndexOfChar", as3_TextField_getLineIndexOfChar),
    AS3_METHOD("getLineLength", as3_TextField_getLineLength),
    AS3_METHOD("getLineMetrics", as3_TextField_getLineMetrics),
    AS3_METHOD("getLineOffset", as3_TextField_getLineOffset),
    AS3_METHOD("getLineText", as3_TextField_getLineText),
    AS3_METHOD("getParagraphLength", as3_TextField_getParagraphLength),
    AS3_METHOD("getTextFormat", as3_TextField_getTextFormat),
    AS3_METHOD("replaceSelectedText", as3_TextField_replaceSelectedText),
    AS3_METHOD("replaceText", as3_TextField_replaceText),
    AS3_METHOD("setSelection", as3_TextField_setSelection),
    AS3_METHOD("setTextFormat", as3_TextField_setTextFormat),
};

// Apart from tabStops, the supported properties have a named getter and setter each. The link
// properties target and url are unsupported in both directions, so a format cannot carry a link. A
// new property needs two native declarations above as well as its two rows here.
static const As3BuiltinMember k_TextFormat[] = {
    AS3_HIDDEN(1),
    AS3_GETTER("align", as3_TextFormat_get_align),
    AS3_SETTER("align", as3_TextFormat_set_align),
    AS3_GETTER("blockIndent", as3_TextFormat_get_blockIndent),
    AS3_SETTER("blockIndent", as3_TextFormat_set_blockIndent),
    AS3_GETTER("bold", as3_TextFormat_get_bold),
    AS3_SETTER("bold", as3_TextFormat_set_bold),
    AS3_GETTER("bullet", as3_TextFormat_get_bullet),
    AS3_SETTER("bullet", as3_TextFormat_set_bullet),
    AS3_GETTER("color", as3_TextFormat_get_color),
    AS3_SETTER("color", as3_TextFormat_set_color),
    AS3_GETTER("font", as3_TextFormat_get_font),
    AS3_SETTER("font", as3_TextFormat_set_font),
    AS3_GETTER("indent", as3_TextFormat_get_indent),
    AS3_SETTER("indent", as3_TextFormat_set_indent),
    AS3_GETTER("italic", as3_TextFormat_get_italic),
    AS3_SETTER("italic", as3_TextFormat_set_italic),
    AS3_GETTER("kerning", as3_TextFormat_get_kerning),
    AS3_SETTER("kerning", as3_TextFormat_set_kerning),
    AS3_GETTER("leading", as3_TextFormat_get_leading),
    AS3_SETTER("leading", as3_TextFormat_set_leading),
    AS3_GETTER("leftMargin", as3_TextFormat_get_leftMargin),
    AS3_SETTER("leftMargin", as3_TextFormat_set_leftMargin),
    AS3_GETTER("letterSpacing", as3_TextFormat_get_letterSpacing),
    AS3_SETTER("letterSpacing", as3_TextFormat_set_letterSpacing),
    AS3_GETTER("rightMargin", as3_TextFormat_get_rightMargin),
    AS3_SETTER("rightMargin", as3_TextFormat_set_rightMargin),
    AS3_GETTER("size", as3_TextFormat_get_size),
    AS3_SETTER("size", as3_TextFormat_set_size),
    AS3_GETTER("tabStops", as3_get_slot0),
    AS3_SETTER("tabStops", as3_TextFormat_set_tabStops),
    AS3_GETTER("target", as3_native_unsupported),
    AS3_SETTER("target", as3_native_unsupported),
    AS3_GETTER("underline", as3_TextFormat_get_underline),
    AS3_SETTER("underline", as3_TextFormat_set_underline),
    AS3_GETTER("url", as3_native_unsupported),
    AS3_SETTER("url", as3_native_unsupported),
};

// Values for the align property of TextFormat. JUSTIFY exists here but has no counterpart in
// TextFieldAutoSize, so the two sets of strings are not interchangeable even though they overlap
// in left, right and center.
static const As3BuiltinMember k_TextFormatAlign[] = {
    AS3_CONSTANT_STRING("CENTER", "center"),
    AS3_CONSTANT_STRING("JUSTIFY", "justify"),
    AS3_CONSTANT_STRING("LEFT", "left"),
    AS3_CONSTANT_STRING("RIGHT", "right"),
};

// The three properties are read-only, as no setter rows exist. Fonts can be listed and queried,
// but registerFont is unsupported, so a script cannot add one through this class.
static const As3BuiltinMember k_Font[] = {
    AS3_GETTER("fontName", as3_Font_get_fontName),
    AS3_GETTER("fontStyle", as3_Font_get_fontStyle),
    AS3_GETTER("fontType", as3_Font_get_fontType),
    AS3_STATIC_METHOD("enumerateFonts", as3_Font_enumerateFonts),
    AS3_METHOD("hasGlyphs", as3_Font_hasGlyphs),
    AS3_STATIC_METHOD("registerFont", as3_native_unsupported),
};

// Values for fontStyle on Font. BOLD_ITALIC yields boldItalic in camel case, so lowering the case
// of a constant name does not give its value. The combined style is one string of its own, and a
// test for bold alone does not match it.
static const As3BuiltinMember k_FontStyle[] = {
    AS3_CONSTANT_STRING("BOLD", "bold"),
    AS3_CONSTANT_STRING("BOLD_ITALIC", "boldItalic"),
    AS3_CONSTANT_STRING("ITALIC", "italic"),
    AS3_CONSTANT_STRING("REGULAR", "regular"),
};

// The classes, in registration order.
static const As3BuiltinClass k_classes[] = {
    {"TextSnapshot", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_TextSnapshot)},
    {"StaticText", "DisplayObject", as3_display_object_construct, as3_EventDispatcher_finalize, 56, 0, AS3_CORE_NONE, AS3_MEMBERS(k_StaticText)},
    {"AntiAliasType", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_AntiAliasType)},
    {"FontType", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_FontType)},
    {"TextDisplayMode", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_TextDisplayMode)},
    {"TextColorType", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_TextColorType)},
    {"GridFitType", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_GridFitType)},
    {"TextFieldType", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_TextFieldType)},
    {"TextFieldAutoSize", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_TextFieldAutoSize)},
    {"TextLineMetrics", "Object", as3_native_unsupported, nullptr, 64, 0, AS3_CORE_NONE, AS3_MEMBERS(k_TextLineMetrics)},
    {"TextField", "InteractiveObject", as3_TextField_construct, as3_EventDispatcher_finalize, 56, 0, AS3_CORE_NONE, AS3_MEMBERS(k_TextField)},
    {"TextFormat", "Object", as3_TextFormat_construct, nullptr, 128, 0, AS3_CORE_NONE, AS3_MEMBERS(k_TextFormat)},
    {"TextFormatAlign", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_TextFormatAlign)},
    {"Font", "Object", as3_Font_construct, nullptr, 48, 0, AS3_CORE_NONE, AS3_MEMBERS(k_Font)},
    {"FontStyle", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_FontStyle)},
};

// The count follows the array and comes to 15 classes. Nine of them hold nothing but string
// constants and have an unsupported constructor, so scripts use them as named values and never as
// objects. TextField, TextFormat, StaticText and Font are the rows with a working constructor. The
// array itself is static and reaches the registry through this object alone, so a class left out
// of k_classes stays unknown to scripts even if its member table exists.
const As3BuiltinPackage as3_builtin_flash_text = {"flash.text", k_classes, (uint32_t)LUMO_ARRAY_COUNT(k_classes)};
