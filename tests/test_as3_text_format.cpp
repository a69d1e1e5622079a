// TextFormat and Font through the native-call interface: the unset value of every field and how null
// unsets it again, the constructor's arguments, alignment keywords, tab stops taken through ToInt32 and
// cut at sixteen, and Font's pending definition, names, styles, glyph test and enumeration.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "as3_display_test.h"
#include "lumo_player.h"
#include "swf_as3vm_geom.h"
#include "swf_display.h"
#include "swf_font.h"

// Drives the TextFormat and Font natives and checks both sides of each field: what a getter shows
// to script and what the native record stores. The fixture's text() renders a call's result or its
// error, while record() looks straight into the object. A Font gets its data from a definition
// left pending on the virtual machine, so those tests set one up before constructing. The
// enumeration test lends the player a small dictionary and puts the old one back before it checks
// anything.
AS3_NATIVE(as3_TextFormat_get_align);
AS3_NATIVE(as3_TextFormat_set_align);
AS3_NATIVE(as3_TextFormat_get_bold);
AS3_NATIVE(as3_TextFormat_set_bold);
AS3_NATIVE(as3_TextFormat_get_kerning);
AS3_NATIVE(as3_TextFormat_get_color);
AS3_NATIVE(as3_TextFormat_set_color);
AS3_NATIVE(as3_TextFormat_get_font);
AS3_NATIVE(as3_TextFormat_set_font);
AS3_NATIVE(as3_TextFormat_get_size);
AS3_NATIVE(as3_TextFormat_set_size);
AS3_NATIVE(as3_TextFormat_get_letterSpacing);
AS3_NATIVE(as3_TextFormat_get_leading);
AS3_NATIVE(as3_TextFormat_set_tabStops);
AS3_NATIVE(as3_get_slot0);
AS3_NATIVE(as3_Font_construct);
AS3_NATIVE(as3_Font_get_fontName);
AS3_NATIVE(as3_Font_get_fontStyle);
AS3_NATIVE(as3_Font_get_fontType);
AS3_NATIVE(as3_Font_hasGlyphs);
AS3_NATIVE(as3_Font_enumerateFonts);

namespace {

class As3TextFormatTest : public As3DisplayTest {
protected:
    std::string text(As3NativeFunction native, Arg self, std::vector<Arg> args = {}) {
        return shown(call(native, self, std::move(args)));
    }
    // The record lies inside the script object, AS3_PAYLOAD_OFFSET bytes from its start, so it is
    // found from the object's present address in the slot and not from a separate allocation.
    const TextFormatRecord *record(const As3Value *slot) {
        return (const TextFormatRecord *)((const uint8_t *)as3_to_object(*slot) + AS3_PAYLOAD_OFFSET);
    }
};

TEST_F(As3TextFormatTest, AnEmptyFormatReadsUnsetAndNullUnsetsAgain) {
    As3Value *f = construct("TextFormat");
    ASSERT_NE(f, nullptr);
    const TextFormatRecord *r = record(f);
    // A NaN is unequal to everything, itself included, so the float is compared by its bits.
    uint32_t bits;
    memcpy(&bits, &r->size, sizeof bits);
    EXPECT_EQ(bits, 0x7FC00000u) << "an unset float is the quiet NaN";
    // The unset marks lie outside the values a set field takes: a colour above 24 bits, 4 for the
    // alignment and 2 for a flag that is otherwise 0 or 1.
    EXPECT_EQ(r->color, 0x80000000u);
    EXPECT_EQ(r->align, 4);
    EXPECT_EQ(r->bold, 2);
    // Most unset fields read as null, but the alignment and the font answer with a default. Slot 0
    // is where the tab stops' Array is kept.
    struct Case {
        As3NativeFunction get;
        const char *unset;
    } unset[] = {
        {as3_TextFormat_get_size, "null"},        {as3_TextFormat_get_letterSpacing, "null"},
        {as3_TextFormat_get_bold, "null"},        {as3_TextFormat_get_kerning, "null"},
        {as3_TextFormat_get_color, "null"},       {as3_TextFormat_get_align, "left"},
        {as3_TextFormat_get_font, "Times New Roman"}, {as3_get_slot0, "null"},
    };
    for (const Case &k : unset) EXPECT_EQ(text(k.get, Arg::at(f)), k.unset);

    struct Set {
        As3NativeFunction set, get;
        Arg value;
        const char *read;
    } sets[] = {
        {as3_TextFormat_set_size, as3_TextFormat_get_size, Arg(12.5), "12.5"},
        {as3_TextFormat_set_bold, as3_TextFormat_get_bold, Arg(AS3_TRUE), "true"},
        {as3_TextFormat_set_color, as3_TextFormat_get_color, Arg(0xFF8800), "16746496"},
        {as3_TextFormat_set_align, as3_TextFormat_get_align, Arg("justify"), "justify"},
    };
    // Each pass sets a value, reads it, sets null and reads again, so every field is back to unset
    // before the next pass. The colour 0xFF8800 reads as 255 * 65536 + 136 * 256 = 16746496.
    for (Set &k : sets) {
        EXPECT_EQ(text(k.set, Arg::at(f), {k.value}), "undefined");
        EXPECT_EQ(text(k.get, Arg::at(f)), k.read);
        EXPECT_EQ(text(k.set, Arg::at(f), {Arg(AS3_NULL)}), "undefined");
        EXPECT_EQ(text(k.get, Arg::at(f)), k.set == as3_TextFormat_set_align ? "left" : "null");
    }
    // Alignment keywords: anything but the four is refused.
    EXPECT_EQ(text(as3_TextFormat_set_align, Arg::at(f), {"none"}), "!TypeError");
    EXPECT_EQ(text(as3_TextFormat_set_align, Arg::at(f), {"middle"}), "!TypeError");
    // The font: any value as its String, null as "null".
    EXPECT_EQ(text(as3_TextFormat_set_font, Arg::at(f), {Arg(AS3_NULL)}), "undefined");
    // Had null unset the font, this would read "Times New Roman" as in the table above.
    EXPECT_EQ(text(as3_TextFormat_get_font, Arg::at(f)), "null");
    // Another class's object is refused.
    EXPECT_EQ(text(as3_TextFormat_get_size, Arg::instance("Object")), "!TypeError");
}

TEST_F(As3TextFormatTest, TheConstructorTakesItsArgumentsInOrder) {
    // The order is font, size, colour, bold, italic, underline, URL, target, alignment, left
    // margin, right margin, indent and leading. Distinct margin values from 1 to 4 make a swapped
    // pair show.
    As3Value *f = construct("TextFormat", {"Body", 14, 0x112233, AS3_TRUE, AS3_NULL, AS3_FALSE, "u", "t", "center", 1,
                                           2, 3, 4});
    ASSERT_NE(f, nullptr);
    const TextFormatRecord *r = record(f);
    EXPECT_EQ(text(as3_TextFormat_get_font, Arg::at(f)), "Body");
    EXPECT_EQ(r->size, 14.0f);
    EXPECT_EQ(r->color, 0x112233u);
    EXPECT_EQ(r->bold, 1);
    EXPECT_EQ(r->italic, 2) << "null leaves it unset";
    EXPECT_EQ(r->underline, 0);
    EXPECT_EQ(r->align, 2);
    EXPECT_EQ(r->left_margin, 1.0f);
    EXPECT_EQ(r->right_margin, 2.0f);
    EXPECT_EQ(r->indent, 3.0f);
    EXPECT_EQ(r->leading, 4.0f);
    // The constructor has no argument for these three fields, so they must still hold their unset
    // marks: NaN for the floats and 2 for the flag.
    EXPECT_TRUE(std::isnan(r->block_indent));
    EXPECT_TRUE(std::isnan(r->letter_spacing));
    EXPECT_EQ(r->bullet, 2);
}

TEST_F(As3TextFormatTest, TabStopsAreKeptAndTheFirstSixteenCopiedThroughToInt32) {
    As3Value *f = construct("TextFormat");
    ASSERT_NE(f, nullptr);
    std::vector<Arg> stops;
    // The stops run from 0 to 190 in steps of ten. The last one copied is index 15 with 150, and
    // 160 to 190 are left out of the record.
    for (int i = 0; i < 20; i++) stops.push_back(Arg(i * 10));
    stops[1] = Arg(25.75);
    stops[2] = Arg("40");
    EXPECT_EQ(text(as3_TextFormat_set_tabStops, Arg::at(f), {Arg::array(stops)}), "undefined");
    const TextFormatRecord *r = record(f);
    EXPECT_EQ(r->tab_stop_count, 16);
    EXPECT_EQ(r->tab_stops[0], 0);
    EXPECT_EQ(r->tab_stops[1], 25) << "a Number is taken by ToInt32, not as its raw word";
    EXPECT_EQ(r->tab_stops[2], 40);
    EXPECT_EQ(r->tab_stops[15], 150);
    EXPECT_EQ(call(as3_get_slot0, Arg::at(f)).kind, "Array") << "the Array itself is kept";
    EXPECT_EQ(text(as3_TextFormat_set_tabStops, Arg::at(f), {Arg(5)}), "!TypeError");
    // An empty Array is a valid value: it brings the count from 16 down to 0, while the number 5
    // before it was refused.
    EXPECT_EQ(text(as3_TextFormat_set_tabStops, Arg::at(f), {Arg::array({})}), "undefined");
    EXPECT_EQ(record(f)->tab_stop_count, 0);
}

TEST_F(As3TextFormatTest, AFontNeedsAPendingDefinition) {
    std::string error;
    // With nothing pending the constructor throws, and construct() reports the error's class name
    // through the last argument.
    construct("Font", {}, &error);
    EXPECT_EQ(error, "IllegalOperationError");

    // A font definition as the construct path of a linked class leaves it pending.
    static const lumo_char16 name[] = {'B', 'o', 'd', 'y', 0};
    FontDef definition;
    memset(&definition, 0, sizeof definition);
    definition.head.kind = LUMO_KIND_FONT;
    definition.record.name = (lumo_char16 *)name;
    definition.record.bold = 1;
    vm->pending_definition = &definition.head;
    As3Value *font = construct("Font", {}, &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(vm->pending_definition, nullptr) << "taken";
    EXPECT_EQ(text(as3_Font_get_fontName, Arg::at(font)), "Body");
    EXPECT_EQ(text(as3_Font_get_fontStyle, Arg::at(font)), "bold");
    // The Font reads through to the definition and holds no copy: changing the record changes the
    // style of the object already made. The definition must therefore outlive the use of the Font.
    definition.record.italic = 1;
    EXPECT_EQ(text(as3_Font_get_fontStyle, Arg::at(font)), "boldItalic");
    definition.record.bold = 0;
    EXPECT_EQ(text(as3_Font_get_fontStyle, Arg::at(font)), "italic");
    EXPECT_EQ(text(as3_Font_get_fontType, Arg::at(font)), "embedded");
    // An empty text has no character that could be missing, so the answer is true even for a font
    // without a code table.
    EXPECT_EQ(text(as3_Font_hasGlyphs, Arg::at(font), {""}), "true");
    EXPECT_EQ(text(as3_Font_hasGlyphs, Arg::at(font), {"a"}), "false") << "no code table";
}

TEST_F(As3TextFormatTest, EnumerateFontsListsTheDictionaryFontsAndNoDeviceFonts) {
    EXPECT_EQ(text(as3_Font_enumerateFonts, AS3_UNDEFINED, {AS3_TRUE}), "[]");
    static const lumo_char16 name[] = {'B', 0};
    FontDef definition;
    memset(&definition, 0, sizeof definition);
    definition.head.kind = LUMO_KIND_FONT;
    definition.record.name = (lumo_char16 *)name;
    // A dictionary of three entries, a font in the middle, in place of the player's for the call.
    CharacterDef *dictionary[3] = {nullptr, &definition.head, nullptr};
    // The pointer and the size belong together and are saved, replaced and restored as a pair. The
    // restore comes before the checks, so the player is not left with a pointer into this
    // function's stack.
    CharacterDef **saved = player->dictionary;
    uint32_t saved_size = player->dictionary_size;
    player->dictionary = dictionary;
    player->dictionary_size = 3;
    Outcome listed = call(as3_Font_enumerateFonts, AS3_UNDEFINED);
    // With the flag set the list is empty even though the dictionary holds a font at this moment.
    Outcome device = call(as3_Font_enumerateFonts, AS3_UNDEFINED, {AS3_TRUE});
    player->dictionary = saved;
    player->dictionary_size = saved_size;
    EXPECT_EQ(listed.kind, "Array");
    EXPECT_EQ(listed.text, "[object]") << "one element, an object";
    EXPECT_EQ(device.text, "[]");
}

}  // namespace
