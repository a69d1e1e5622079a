// String keys made on the fly: a dynamic object, a Map<String, Int> and a Dictionary each hold a hundred
// keys at a time while a million keys pass through them (each step reads and deletes the key of a hundred
// steps ago and adds a new one). The host answers ExternalInterface.call("keys") with the number of distinct
// texts: a million (every key new) or a hundred (the same keys again and again), and
// ExternalInterface.call("steps") with the number of steps (a million; fewer for instruction counts). When
// it answers ExternalInterface.call("tables") with 0 the keys are made and the tables left alone, so that
// what the accesses alone cost is the difference.
class Main {
    static function main() {
        var texts:Int = flash.external.ExternalInterface.call("keys");
        var steps:Int = flash.external.ExternalInterface.call("steps");
        var tables = Host.ask("tables", 1) != 0;
        var object:Dynamic = {};
        var map = new Map<String, Int>();
        var dictionary = new flash.utils.Dictionary();
        var sum = 0;
        for (i in 0...steps) {
            if (i >= 100) {
                var old = "k" + ((i - 100) % texts);
                if (tables) {
                    var a:Int = untyped object[old], b:Int = map.get(old), c:Int = untyped dictionary[old];
                    sum = (sum + a + b + c) & 0x3fffffff;
                    untyped __delete__(object, old);
                    map.remove(old);
                    untyped __delete__(dictionary, old);
                } else {
                    sum = (sum + old.length) & 0x3fffffff;
                }
            }
            var key = "k" + (i % texts);
            if (tables) {
                untyped object[key] = i;
                map.set(key, i & 0xffff);
                untyped dictionary[key] = i & 0xff;
            } else {
                sum = (sum + key.length) & 0x3fffffff;
            }
        }
        Out.line("keys " + sum);
    }
}
