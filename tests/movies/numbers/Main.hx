// Number's text forms (toString with a radix, toExponential, toFixed, toPrecision, each with the texts
// and errors the player gives) and the Math class.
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

    static function n(v:Float):Dynamic {
        return v;
    }

    static function main() {
        Out.line("toString " + text(n(1e21)) + " " + text(n(1e20)) + " " + text(n(0.000001)) + " " + text(n(1e-7)) + " "
            + text(n(-1.5)) + " " + text(n(0.1 + 0.2)));
        Out.line("radix " + attempt(function() return n(255).toString(16)) + " " + attempt(function() return n(255.9).toString(16))
            + " " + attempt(function() return n(0.5).toString(2)) + " " + attempt(function() return n(-10).toString(2)) + " "
            + attempt(function() return n(35).toString(36)) + " " + attempt(function() return n(Math.NaN).toString(10)));
        Out.line("radix refused " + attempt(function() return n(10).toString(1)) + " "
            + attempt(function() return n(10).toString(37)) + " "
            + attempt(function() return untyped __global__["Number"].prototype.toString(16)));
        var big:Float = Math.pow(2, 60);
        Out.line("radix of 2^60 " + attempt(function() return n(big).toString(2).length) + " "
            + attempt(function() return n(big).toString(32)));
        Out.line("toExponential " + attempt(function() return n(123.456).toExponential(2)) + " "
            + attempt(function() return n(1.5).toExponential(3)) + " " + attempt(function() return n(0).toExponential(2)) + " "
            + attempt(function() return n(1.25).toExponential(1)) + " " + attempt(function() return n(0.00015).toExponential(1)));
        Out.line("toExponential refused " + attempt(function() return n(1).toExponential(21)) + " "
            + attempt(function() return n(1).toExponential()) + " " + attempt(function() return n(1).toExponential(-1)));
        Out.line("toFixed " + attempt(function() return n(3.14159).toFixed(2)) + " " + attempt(function() return n(12.3).toFixed(0))
            + " " + attempt(function() return n(0.7).toFixed(0)) + " " + attempt(function() return n(0.3).toFixed(0)) + " "
            + attempt(function() return n(0.07).toFixed(0)) + " " + attempt(function() return n(0.03).toFixed(0)) + " "
            + attempt(function() return n(-0.7).toFixed(0)) + " " + attempt(function() return n(2).toFixed(0)) + " "
            + attempt(function() return n(1.005).toFixed(2)));
        Out.line("toPrecision " + attempt(function() return n(123.456).toPrecision(4)) + " "
            + attempt(function() return n(123456).toPrecision(2)) + " " + attempt(function() return n(0.00012345).toPrecision(2))
            + " " + attempt(function() return n(1).toPrecision(21)) + " " + attempt(function() return n(1).toPrecision(0)) + " "
            + attempt(function() return n(1).toPrecision(22)));

        var math:Dynamic = untyped __global__["Math"];
        Out.line("round " + text(math.round(-0.5)) + " " + text(math.round(2.5)) + " " + text(math.round(-2.5)) + " "
            + text(math.round(Math.NaN)) + " " + text(math.round(-2.6)));
        Out.line("max min " + text(math.max()) + " " + text(math.min()) + " " + text(math.min(1, Math.NaN)) + " "
            + text(math.max(1, Math.NaN)) + " " + text(math.max(Math.NaN, 1)) + " " + text(math.max(1, 3, 2)));
        Out.line("count " + attempt(function() return math.abs()) + " " + attempt(function() return math.abs(1, 2)) + " "
            + attempt(function() return math.atan2(1)) + " " + attempt(function() return math.abs(-3)));
        Out.line("functions " + text(math.sqrt(16)) + " " + text(math.floor(-1.5)) + " " + text(math.ceil(-1.5)) + " "
            + text(math.pow(2, 10)) + " " + text(math.abs("-7")) + " " + text(math.exp(0)) + " " + text(math.log(1)) + " "
            + text(math.sqrt(-1)) + " " + text(math.cos(0)) + " " + text(math.atan2(0, -1) == math.PI));
        Out.line("constants " + text(math.PI) + " " + text(math.E) + " " + text(math.SQRT2) + " " + text(math.LN2) + " "
            + text(math.LN10) + " " + text(math.LOG2E) + " " + text(math.LOG10E) + " " + text(math.SQRT1_2));
        var inRange = true;
        var fine = true;
        for (i in 0...1000) {
            var r:Float = math.random();
            if (r < 0 || r > 1) inRange = false;
            // At most 24 significant bits: from 0.5 up, r times 2^24 is a whole number.
            var scaled:Float = r * 16777216.0;
            if (r >= 0.5 && scaled != Math.ffloor(scaled)) fine = false;
        }
        Out.line("random " + inRange + " " + fine);
    }
}
