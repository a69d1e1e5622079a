// A string-keyed map: a dynamic object counting keys built on the fly, with deletes, lookups of absent
// keys and a sum over its properties.
class Main {
    static function main() {
        var sum = 0, found = 0, removed = 0;
        for (round in 0...40) {
            var counts:Dynamic = {};
            for (i in 0...40000) {
                var key = "item" + ((i * 31 + round) % 1500);
                var c:Null<Int> = untyped counts[key];
                untyped counts[key] = c == null ? 1 : c + 1;
            }
            for (i in 0...1500) {
                if (i % 3 == 0) {
                    var key = "item" + i;
                    if (untyped counts[key] != null) {
                        untyped __delete__(counts, key);
                        removed++;
                    }
                }
            }
            for (i in 0...3000) {
                if (untyped counts["item" + i] != null) found++;
            }
            for (k in Reflect.fields(counts)) {
                var c:Int = untyped counts[k];
                sum += c;
            }
        }
        Out.line("strmap " + sum + " " + found + " " + removed);
    }
}
