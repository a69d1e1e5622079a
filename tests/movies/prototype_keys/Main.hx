// Keys made from Strings at run time on every kind of holder, prototypes among them: fifty keys set, then
// garbage keyed by other run-time names and a collection, then the fifty read back, tested as own and
// listed; then half deleted, garbage again, a hundred set again and counted by for-in. A prototype's
// table carries don't-enumerate flags ("constructor"), so copying it allocates twice.
import flash.system.System;
import flash.utils.Dictionary;

class Keyed {
    public function new() {}
}

class Main {
    static function garbage(tag:String) {
        var o:Dynamic = {};
        for (i in 0...40) untyped o[tag + i] = i;
        o = null;
        System.gc();
    }

    static function listed(holder:Dynamic):Int {
        var n = 0;
        for (k in (untyped __keys__(holder) : Array<String>)) if (k.charAt(0) == "p") n++;
        return n;
    }

    static function check(label:String, holder:Dynamic) {
        for (i in 0...50) untyped holder["p" + i] = i;
        garbage("g" + label);
        var read = 0, own = 0;
        for (i in 0...50) {
            var v:Dynamic = untyped holder["p" + i];
            if (v == i) read++;
            if (untyped holder.hasOwnProperty("p" + i)) own++;
        }
        Out.line(label + " read " + read + " own " + own + " listed " + listed(holder));
        for (i in 0...25) untyped __delete__(holder, "p" + (i * 2));
        garbage("h" + label);
        for (i in 0...100) untyped holder["p" + i] = i * 3;
        var sum = 0;
        for (i in 0...100) {
            var v:Dynamic = untyped holder["p" + i];
            if (v == i * 3) sum++;
        }
        Out.line(label + " again listed " + listed(holder) + " read " + sum);
        for (i in 0...100) untyped __delete__(holder, "p" + i);
    }

    static function main() {
        check("object", {});
        check("array", []);
        check("dictionary", new Dictionary());
        check("function", function() {});
        check("Object.prototype", untyped __global__["Object"].prototype);
        check("String.prototype", untyped __global__["String"].prototype);
        check("Array.prototype", untyped __global__["Array"].prototype);
        check("Keyed.prototype", untyped Keyed.prototype);
    }
}
