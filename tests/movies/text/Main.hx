// Text fields and formats as scripts use them: text, appended and HTML text read back plain, scroll
// positions counted from 1, selections that collapse or leave the caret, the input type and tab order,
// keyword properties and their refusals, the shared sharpness and thickness, the 32 bits of textColor,
// character and line questions and their errors, line metrics that refuse to be set, and TextFormat's
// unset fields, runs split by setTextFormat and formats merged by getTextFormat.
import flash.text.TextField;
import flash.text.TextFieldType;
import flash.text.TextFormat;

class Main {
    static function text(v:Dynamic):String {
        return untyped __global__["String"](v);
    }

    static function attempt(f:Void->Dynamic):String {
        try {
            return text(f());
        } catch (e:Dynamic) {
            return "threw " + text(untyped __global__["flash.utils.getQualifiedClassName"](e));
        }
    }

    static function fields() {
        var t = new TextField();
        Out.line("empty [" + t.text + "] " + t.length + " lines " + t.numLines + " offset " + t.getLineOffset(0));
        t.text = "Hello";
        t.appendText(" world");
        Out.line("text [" + t.text + "] html [" + t.htmlText + "] " + t.length);
        t.htmlText = "<b>bold</b> and <i>plain</i>";
        Out.line("html read back [" + t.htmlText + "] " + t.length);
        Out.line("scroll " + t.scrollV + " " + t.maxScrollV + " " + t.bottomScrollV + " h " + t.scrollH + " " + t.maxScrollH);
        t.scrollV = 0;
        Out.line("scrollV 0 keeps " + t.scrollV);
        t.setSelection(5, 2);
        Out.line("select 5 2: " + t.selectionBeginIndex + " " + t.selectionEndIndex + " caret " + t.caretIndex + " ["
            + t.selectedText + "]");
        t.setSelection(2, 5);
        Out.line("select 2 5: " + t.selectionBeginIndex + " " + t.selectionEndIndex + " caret " + t.caretIndex + " ["
            + t.selectedText + "]");
        t.setSelection(-3, 400);
        Out.line("select clamped: " + t.selectionBeginIndex + " " + t.selectionEndIndex);
        Out.line("type " + t.type + " tabEnabled " + t.tabEnabled);
        t.type = TextFieldType.INPUT;
        Out.line("type " + t.type + " tabEnabled " + t.tabEnabled);
        var d:Dynamic = t;
        Out.line("type bogus " + attempt(function() { d.type = "bogus"; return d.type; }));
        Out.line("autoSize " + t.autoSize + " bogus " + attempt(function() { d.autoSize = "top"; return d.autoSize; }));
        d.autoSize = "center";
        d.antiAliasType = "advanced";
        d.gridFitType = "subpixel";
        Out.line("keywords " + t.autoSize + " " + t.antiAliasType + " " + t.gridFitType);
        t.sharpness = 1000;
        Out.line("sharpness " + t.sharpness + " thickness " + t.thickness);
        t.thickness = -1000;
        Out.line("thickness " + t.sharpness + " " + t.thickness);
        t.textColor = 0xFF000000;
        Out.line("textColor " + StringTools.hex(t.textColor, 8));
        t.backgroundColor = 0x12345678;
        Out.line("backgroundColor " + StringTools.hex(t.backgroundColor, 8));
        t.restrict = "a-z";
        t.maxChars = 12;
        Out.line("restrict " + t.restrict + " maxChars " + t.maxChars);
        t.restrict = null;
        Out.line("restrict null [" + t.restrict + "]");
        Out.line("flags " + t.border + " " + t.background + " " + t.selectable + " " + t.wordWrap + " " + t.multiline);
        t.border = true;
        t.wordWrap = true;
        t.multiline = true;
        Out.line("flags " + t.border + " " + t.wordWrap + " " + t.multiline);
        Out.line("styleSheet " + t.styleSheet + " set " + attempt(function() { d.styleSheet = null; return 0; }));
    }

    static function questions() {
        var t = new TextField();
        t.text = "ab\ncd";
        Out.line("lines " + t.numLines + " offsets " + t.getLineOffset(0) + " " + t.getLineOffset(1) + " lengths "
            + t.getLineLength(0) + " " + t.getLineLength(1));
        Out.line("line text [" + t.getLineText(1) + "] line of char 4: " + t.getLineIndexOfChar(4));
        Out.line("paragraph of 4: " + t.getFirstCharInParagraph(4) + " length " + t.getParagraphLength(4));
        Out.line("line past the last " + attempt(function() { return t.getLineLength(5); }));
        Out.line("negative line " + attempt(function() { return t.getLineOffset(-1); }));
        Out.line("boundaries -1 " + attempt(function() { return t.getCharBoundaries(-1); }));
        Out.line("boundaries of the line feed " + t.getCharBoundaries(2) + " past the end " + t.getCharBoundaries(40));
        Out.line("char past the end " + attempt(function() { return t.getLineIndexOfChar(40); }));
        Out.line("at point " + t.getCharIndexAtPoint(-50, -50) + " " + t.getLineIndexAtPoint(-50, -50));
        var m = t.getLineMetrics(0);
        Out.line("metrics x " + m.x + " width " + m.width);
        Out.line("metrics set " + attempt(function() { m.width = 5; return m.width; }) + " keeps " + m.width);
        Out.line("metrics past the last " + attempt(function() { return t.getLineMetrics(9); }));
        Out.line("sizes " + t.width + " " + t.height + " text " + t.textWidth + " " + t.textHeight);
        t.scaleX = 2;
        Out.line("scaled width " + t.width);
        Out.line("image reference " + attempt(function() { return t.getImageReference("x"); }));
    }

    static function formats() {
        var f = new TextFormat();
        Out.line("unset " + f.font + " " + f.size + " " + f.color + " " + f.bold + " " + f.align + " " + f.tabStops
            + " " + f.leading + " " + f.kerning);
        var g = new TextFormat("Arial", 12, 0xFF0000, true);
        Out.line("set " + g.font + " " + g.size + " " + g.color + " " + g.bold + " " + g.italic);
        g.bold = null;
        g.size = null;
        Out.line("nulls " + g.bold + " " + g.size);
        var gd:Dynamic = g;
        gd.align = "justify";
        Out.line("align " + g.align + " none " + attempt(function() { gd.align = "none"; return gd.align; }));
        var h:Dynamic = untyped __new__(TextFormat, null, null, null, null, null, null, null, null, "none");
        Out.line("ninth none " + h.align);
        g.tabStops = [10, 20];
        Out.line("tabStops " + g.tabStops);
        g.font = null;
        Out.line("font null " + g.font);

        var t = new TextField();
        t.text = "abcdefghij";
        var red = new TextFormat("Arial", 20);
        var redd:Dynamic = red;
        redd.align = "right";
        t.setTextFormat(red, 2, 4);
        Out.line("middle " + t.getTextFormat(2, 4).font + " " + t.getTextFormat(2, 4).size + " "
            + t.getTextFormat(2, 4).align + " before " + t.getTextFormat(0, 2).size);
        var mixed = t.getTextFormat();
        Out.line("mixed " + mixed.font + " " + mixed.size + " " + mixed.align);
        var one = t.getTextFormat(3);
        Out.line("one char " + one.font + " " + one.size);
        var dflt = t.defaultTextFormat;
        Out.line("default " + dflt.size + " " + dflt.align);
        t.defaultTextFormat = red;
        Out.line("default after " + t.defaultTextFormat.font + " " + t.defaultTextFormat.size);
    }

    static function main() {
        fields();
        questions();
        formats();
    }
}
