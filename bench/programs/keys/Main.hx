// String keys made on the fly: a dynamic object, a Map<String, Int> and a Dictionary each hold a hundred
// keys at a time while a million keys pass through them (each step reads and deletes the key of a hundred
// steps ago and adds a new one). The host answers ExternalInterface.call("keys") with the number of distinct
// texts: a million (every key new) or a hundred (the same keys again and again), and
// ExternalInterface.call("steps") with the number of steps (a million; fewer for instruction counts).
class Main {
    static function main() {
        var texts:Int = flash.external.ExternalInterface.call("keys");
        var steps:Int = flash.external.ExternalInterface.call("steps");
        var object:Dynamic = {};
        var map = new Map<String, Int>();
        var dictionary = new flash.utils.Dictionary();
        var sum = 0;
        for (i in 0...steps) {
            if (i >= 100) {
                var old = "k" + ((i - 100) % texts);
                var a:Int = untyped object[old], b:Int = map.get(old), c:Int = untyped dictionary[old];
                sum = (sum + a + b + c) & 0x3fffffff;
                untyped __delete__(object, old);
                map.remove(old);
                untyped __delete__(dictionary, old);
            }
            var key = "k" + (i % texts);
            untyped object[key] = i;
            map.set(key, i & 0xffff);
            untyped dictionary[key] = i & 0xff;
        }
        Out.line("keys " + sum);
    }
}
