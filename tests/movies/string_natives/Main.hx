// The String natives at their edges: empty texts, positions past the end, negative arguments,
// surrogates, literal patterns, limits of split, and simple Unicode case mapping.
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

    // The units of a String as hexadecimal numbers.
    static function units(s:String):String {
        var out = [];
        for (i in 0...s.length) out.push(StringTools.hex(s.charCodeAt(i), 4));
        return out.join(" ");
    }

    static function parts(a:Dynamic):String {
        var list:Array<String> = a;
        return list.length + "[" + list.join("|") + "]";
    }

    static function main() {
        var s:Dynamic = "hello";
        var empty:Dynamic = "";
        Out.line("charAt [" + s.charAt(-1) + "] [" + s.charAt(5) + "] [" + s.charAt(1) + "] [" + empty.charAt(0) + "]");
        // charCodeAt by its public name is the boot's wrapper of the native: codes out of range are null.
        Out.line("charCodeAt " + text(s.charCodeAt(5)) + " " + text(s.charCodeAt(-1)) + " " + text(s.charCodeAt(0)));
        Out.line("indexOf " + text(s.indexOf("", 5)) + " " + text(s.indexOf("", 6)) + " " + text(s.indexOf("h", -1)) + " "
            + text(s.indexOf("l", 3)) + " " + text(s.indexOf("lo", 4)));
        Out.line("lastIndexOf " + text(s.lastIndexOf("l", -1)) + " " + text(s.lastIndexOf("")) + " " + text(s.lastIndexOf("l"))
            + " " + text(s.lastIndexOf("o", 100)));
        Out.line("search " + text(s.search("z")) + " " + text(s.search("")) + " " + text(s.search("ll")) + " "
            + text(s.search(".")));
        Out.line("replace [" + s.replace("", "x") + "] [" + s.replace("z", "x") + "] [" + s.replace("l", "$&$1$$") + "] ["
            + s.replace("l", function(m:String, at:Int, whole:String) return 42) + "] ["
            + s.replace("ell", function(m:String, at:Int, whole:String) return m + at + whole) + "]");
        var six:Dynamic = "abcdef";
        Out.line("substr [" + six.substr(1, -2) + "] [" + six.substr(3, -1) + "] [" + six.substr(-2) + "] ["
            + six.substr(5, 2147483646) + "]");
        Out.line("substring [" + six.substring(4, 1) + "] [" + six.substring(1, 4) + "] [" + six.substring(-3, 2) + "]");
        Out.line("slice [" + six.slice(-3) + "] [" + six.slice(1, -1) + "] [" + six.slice(4, 2) + "]");
        var list:Dynamic = "a,b,c";
        var trailing:Dynamic = "a,b,";
        var one:Dynamic = "a,";
        Out.line("split " + parts(list.split(",")) + " " + parts(list.split(",", 2)) + " " + parts(trailing.split(",")) + " "
            + parts(empty.split(",")) + " " + parts(one.split(",", 1)) + " " + parts(list.split(",", 0)) + " "
            + parts(list.split()) + " " + parts(list.split("")));
        Out.line("concat " + s.concat(null, 1, undefined()) + " " + text(untyped __global__["String"].fromCharCode(72, 105, 65601)));
        Out.line("localeCompare " + text(s.localeCompare("hello")) + " " + text(s.localeCompare("help")) + " "
            + text(s.localeCompare("Hello")) + " " + text(s.localeCompare("hell")));
        Out.line("match " + attempt(function() return s.match("l")));
        var mixed:Dynamic = "Stra\u00dfe \u00ff \u01c5 \u0130 \u0450abc";
        Out.line("upper " + units(mixed.toUpperCase()));
        Out.line("lower " + units(mixed.toLowerCase()));
        var pair:Dynamic = "\u{1F600}x";
        Out.line("pair " + text(pair.length) + " " + units(pair.toUpperCase()) + " " + units(pair.charAt(1)));
        Out.line("locale " + s.toLocaleUpperCase() + " " + (("ABC" : Dynamic).toLocaleLowerCase() : String));
    }

    static function undefined():Dynamic {
        return untyped __global__["undefined"];
    }
}
