// Haxe's own string map (Map<String, Int>, whose every access first asks whether the key is one of the
// reserved names, then reads the map's object by the key): names counted from a table of names, names
// built on the fly read back (a good share of them absent), removals and a sum over the keys. The host
// may give the number of rounds.
class Main {
    static function main() {
        var rounds = Host.size(200);
        var names = [for (i in 0...400) "item" + i];
        var total = 0, found = 0, removed = 0;
        for (round in 0...rounds) {
            var counts = new Map<String, Int>();
            for (i in 0...2000) {
                var name = names[(i * 37 + round) % 400];
                if (counts.exists(name)) counts.set(name, counts.get(name) + 1);
                else counts.set(name, 1);
            }
            for (i in 0...500) {
                var c = counts.get("item" + (i * 3 + round % 7));
                if (c != null) found += c;
            }
            for (i in 0...100) if (counts.remove(names[i * 4])) removed++;
            for (k in counts.keys()) total += counts.get(k);
        }
        Out.line("hashmap " + total + " " + found + " " + removed);
    }
}
