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
        // The locals are named apart from the globals: a local that closures capture is a slot of the method's
        // activation, which is on the scope chain when `__global__["parseInt"]` is read, so that read would find
        // the local itself (still undefined).
        var parseIntFn:Dynamic = untyped __global__["parseInt"];
        var parseFloatFn:Dynamic = untyped __global__["parseFloat"];
        Out.line("parseInt " + attempt(function() return parseIntFn("0x1A")) + " " + attempt(function() return parseIntFn("-0x1A"))
            + " " + attempt(function() return parseIntFn("12px")) + " " + attempt(function() return parseIntFn(" 12"))
            + " " + attempt(function() return parseIntFn("08")) + " " + attempt(function() return parseIntFn("")));
        Out.line("parseInt radix " + attempt(function() return parseIntFn("z", 36)) + " " + attempt(function() return parseIntFn("ff", 16))
            + " " + attempt(function() return parseIntFn("0x1A", 16)) + " " + attempt(function() return parseIntFn("+5"))
            + " " + attempt(function() return parseIntFn("1", 1)) + " " + attempt(function() return parseIntFn("1", 37)));
        Out.line("parseFloat " + attempt(function() return parseFloatFn("3.5px")) + " " + attempt(function() return parseFloatFn(""))
            + " " + attempt(function() return parseFloatFn("0x10")) + " " + attempt(function() return parseFloatFn(" 2.5 "))
            + " " + attempt(function() return parseFloatFn("-1e3")));
        var isNaNFn:Dynamic = untyped __global__["isNaN"];
        var isFiniteFn:Dynamic = untyped __global__["isFinite"];
        Out.line("isFinite " + attempt(function() return isFiniteFn(Math.NaN)) + " " + attempt(function() return isFiniteFn("5"))
            + " " + attempt(function() return isFiniteFn(Math.POSITIVE_INFINITY)) + " " + attempt(function() return isFiniteFn()));
        Out.line("isNaN " + attempt(function() return isNaNFn("abc")) + " " + attempt(function() return isNaNFn(1))
            + " " + attempt(function() return isNaNFn(1, 2)));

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
