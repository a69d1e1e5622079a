// Keys made from Strings at run time: distinct keys passing through a dynamic object, a Map<String, Int>
// and a Dictionary a hundred at a time, keys that closures, a weak-keyed Dictionary and enumeration hold
// across collections, keys deleted and made again, and long keys that differ only in the middle.
import flash.system.System;
import flash.utils.Dictionary;

class Main {
    static function churn(keys:Int) {
        var object:Dynamic = {};
        var map = new Map<String, Int>();
        var dictionary = new Dictionary();
        var sum = 0, missing = 0;
        for (i in 0...keys) {
            if (i >= 100) {
                var old = "key" + (i - 100);
                var a:Null<Int> = untyped object[old], b = map.get(old), c:Null<Int> = untyped dictionary[old];
                if (a == null || b == null || c == null) missing++;
                else sum = (sum + a + b + c) & 0x3fffffff;
                untyped __delete__(object, old);
                map.remove(old);
                untyped __delete__(dictionary, old);
            }
            var key = "key" + i;
            untyped object[key] = i;
            map.set(key, i * 3);
            untyped dictionary[key] = i & 0xff;
            if (i % 100 == 0) System.gc();
        }
        var left = 0;
        for (k in map.keys()) left++;
        Out.line("churn " + keys + " sum " + sum + " missing " + missing + " left " + left);
    }

    static function closures() {
        var table:Dynamic = {};
        var readers = new Array<Void->Int>();
        for (i in 0...20) {
            var key = "held" + (i * 7);
            untyped table[key] = i;
            readers.push(function() return untyped table[key]);
        }
        // Garbage names in between, then collections: the closures' keys stay.
        for (i in 0...60) {
            var o:Dynamic = {};
            untyped o["garbage" + i] = i;
        }
        System.gc();
        var sum = 0;
        for (r in readers) sum += r();
        Out.line("closures " + readers.length + " sum " + sum);
    }

    static function weakKeys() {
        var weak = new Dictionary(true);
        for (i in 0...40) untyped weak["weak" + i] = i;
        System.gc();
        var sum = 0, count = 0;
        for (k in (untyped __keys__(weak) : Array<String>)) {
            var v:Int = untyped weak[k];
            sum += v;
            count++;
        }
        Out.line("weak " + count + " sum " + sum + " weak7 " + untyped weak["weak7"]);
    }

    static function enumeration() {
        var o:Dynamic = {};
        for (i in 0...40) untyped o["field" + i] = i;
        System.gc();
        var sum = 0, units = 0;
        for (k in Reflect.fields(o)) {
            var v:Int = Reflect.field(o, k);
            sum += v;
            units += k.length;
        }
        var fields = Reflect.fields(o);
        fields.sort(function(a, b) return a < b ? -1 : (a > b ? 1 : 0));
        Out.line("fields " + fields.length + " sum " + sum + " units " + units + " first " + fields[0] + " last "
            + fields[fields.length - 1]);
    }

    static function madeAgain() {
        var o:Dynamic = {};
        for (i in 0...30) untyped o["again" + i] = i;
        for (i in 0...30) untyped __delete__(o, "again" + i);
        System.gc();
        var gone = 0;
        for (i in 0...30) if (!Reflect.hasField(o, "again" + i) && untyped o["again" + i] == null) gone++;
        for (i in 0...30) untyped o["again" + i] = i * 2;
        System.gc();
        var sum = 0;
        for (i in 0...30) {
            var v:Int = untyped o["again" + i];
            sum += v;
        }
        Out.line("again gone " + gone + " sum " + sum + " has " + Reflect.hasField(o, "again12"));
    }

    static function longKeys() {
        var o:Dynamic = {};
        var head = StringTools.rpad("", "h", 40), tail = StringTools.rpad("", "t", 40);
        for (i in 0...10) untyped o[head + i + tail] = i;
        System.gc();
        var sum = 0;
        for (i in 0...10) {
            var v:Int = untyped o[head + i + tail];
            sum += v;
        }
        Out.line("long " + Reflect.fields(o).length + " sum " + sum + " missing " + (untyped o[head + tail] == null));
    }

    static function main() {
        churn(250);
        closures();
        weakKeys();
        enumeration();
        madeAgain();
        longKeys();
    }
}
