// Arrays, maps and a small linked structure.
class Node {
    public var value:Int;
    public var next:Node;

    public function new(value:Int, next:Node) {
        this.value = value;
        this.next = next;
    }
}

class Main {
    static function main() {
        var a = [for (i in 0...10) i * i];
        Out.line("array " + a.length + " " + a[9] + " " + a.indexOf(49));
        a.reverse();
        Out.line("reversed " + a.slice(0, 3).join(","));
        var removed = a.splice(2, 3);
        Out.line("spliced " + removed.join(",") + " left " + a.length);
        a.insert(0, -1);
        Out.line("first " + a[0] + " shift " + a.shift() + " pop " + a.pop());
        var words = new Map<String, Int>();
        for (w in "the cat and the hat and the bat".split(" ")) {
            words.set(w, words.exists(w) ? words.get(w) + 1 : 1);
        }
        var keys = [for (k in words.keys()) k];
        keys.sort(function(x, y) return x < y ? -1 : (x > y ? 1 : 0));
        var counts = [for (k in keys) k + "=" + words.get(k)];
        Out.line("words " + counts.join(" "));
        var squares = new Map<Int, Int>();
        for (i in 1...6) squares.set(i, i * i);
        squares.remove(3);
        var total = 0;
        for (v in squares) total += v;
        Out.line("squares " + total + " has3 " + squares.exists(3));
        var list:Node = null;
        for (i in 0...5) list = new Node(i, list);
        var seen = [];
        var n = list;
        while (n != null) {
            seen.push(n.value);
            n = n.next;
        }
        Out.line("list " + seen.join(""));
        var grid = [for (y in 0...3) [for (x in 0...3) x + y * 3]];
        Out.line("grid " + grid[1][2] + " " + grid[2].join("."));
    }
}
