// The global functions as scripts call them: parseInt, parseFloat, isNaN, isFinite, trace with several
// values, and the flash.utils functions getQualifiedClassName, getQualifiedSuperclassName,
// getDefinitionByName and getTimer.
class Main {
    // The text of a value as the String conversion gives it.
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

    static function main() {
        var parseInt:Dynamic = untyped __global__["parseInt"];
        var parseFloat:Dynamic = untyped __global__["parseFloat"];
        Out.line("parseInt " + attempt(function() return parseInt("0x1A")) + " " + attempt(function() return parseInt("-0x1A"))
            + " " + attempt(function() return parseInt("12px")) + " " + attempt(function() return parseInt(" 12"))
            + " " + attempt(function() return parseInt("08")) + " " + attempt(function() return parseInt("")));
        Out.line("parseInt radix " + attempt(function() return parseInt("z", 36)) + " " + attempt(function() return parseInt("ff", 16))
            + " " + attempt(function() return parseInt("0x1A", 16)) + " " + attempt(function() return parseInt("+5"))
            + " " + attempt(function() return parseInt("1", 1)) + " " + attempt(function() return parseInt("1", 37)));
        Out.line("parseFloat " + attempt(function() return parseFloat("3.5px")) + " " + attempt(function() return parseFloat(""))
            + " " + attempt(function() return parseFloat("0x10")) + " " + attempt(function() return parseFloat(" 2.5 "))
            + " " + attempt(function() return parseFloat("-1e3")));
        var isNaN:Dynamic = untyped __global__["isNaN"];
        var isFinite:Dynamic = untyped __global__["isFinite"];
        Out.line("isFinite " + attempt(function() return isFinite(Math.NaN)) + " " + attempt(function() return isFinite("5"))
            + " " + attempt(function() return isFinite(Math.POSITIVE_INFINITY)) + " " + attempt(function() return isFinite()));
        Out.line("isNaN " + attempt(function() return isNaN("abc")) + " " + attempt(function() return isNaN(1))
            + " " + attempt(function() return isNaN(1, 2)));

        var className:Dynamic = untyped __global__["flash.utils.getQualifiedClassName"];
        var superName:Dynamic = untyped __global__["flash.utils.getQualifiedSuperclassName"];
        Out.line("class " + attempt(function() return className(flash.display.Sprite)) + " "
            + attempt(function() return className([1, 2])) + " " + attempt(function() return className(flash.geom.Point)) + " "
            + attempt(function() return className(new p.q.C())) + " " + attempt(function() return className(5)) + " "
            + attempt(function() return className("text")));
        Out.line("super " + attempt(function() return superName(flash.display.Sprite)) + " "
            + attempt(function() return superName(untyped __global__["RangeError"])) + " "
            + attempt(function() return superName(untyped __global__["Object"])));

        var definition:Dynamic = untyped __global__["flash.utils.getDefinitionByName"];
        Out.line("definition " + attempt(function() return definition("flash.display.Sprite") == flash.display.Sprite) + " "
            + attempt(function() return definition("flash.display::Sprite") == flash.display.Sprite) + " "
            + attempt(function() return definition("p.q.C") == p.q.C) + " " + attempt(function() return definition("p.q::C") == p.q.C)
            + " " + attempt(function() return definition("no.such.Thing")) + " " + attempt(function() return definition(5)));

        var getTimer:Dynamic = untyped __global__["flash.utils.getTimer"];
        var t:Int = getTimer();
        Out.line("timer " + (t >= 0 && t == Std.int(t)));

        // trace sends each value, a space between two, and one line feed.
        untyped __global__["trace"]("several", 1, null, true, 2.5);
        untyped __global__["trace"]();
        Out.line("end");
    }
}
