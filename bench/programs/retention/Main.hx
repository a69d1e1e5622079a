// Retention: a linked list of nodes, each with a small array, keeps L MB live (L = 1, 4, 16, 64) while
// short-lived objects and small arrays are made; every 64th array replaces the array of a node, so that
// the live structure changes as it would in a program. Prints the milliseconds per million allocations for
// each L (from flash.utils.getTimer) and a checksum.
class Node {
    public var next:Node;
    public var value:Int;
    public var data:Array<Int>;

    public function new(next:Node, value:Int) {
        this.next = next;
        this.value = value;
        this.data = [value, value + 1];
    }
}

class Point {
    public var x:Int;
    public var y:Int;

    public function new(x:Int, y:Int) {
        this.x = x;
        this.y = y;
    }
}

class Main {
    static inline var NODES_PER_MB = 5000;
    static inline var ALLOCATIONS = 2000000;

    static function main() {
        for (mb in [1, 4, 16, 64]) {
            var count = mb * NODES_PER_MB;
            var nodes = new Array<Node>();
            var head:Node = null;
            for (i in 0...count) {
                head = new Node(head, i);
                nodes.push(head);
            }
            var start = flash.Lib.getTimer();
            var sum = 0;
            var seed = 12345;
            for (i in 0...ALLOCATIONS >> 1) {
                var p = new Point(i & 1023, i & 511);
                var a = [p.x, p.y, 3];
                sum = (sum + a[0] + a[1] + a.length) & 0xFFFFFF;
                if (i & 63 == 0) {
                    seed = (seed * 75 + 74) % 65537;
                    nodes[seed % count].data = a;
                }
            }
            var ms = flash.Lib.getTimer() - start;
            var n = head;
            var walked = 0;
            while (n != null) {
                walked += n.data[1] & 1;
                n = n.next;
            }
            Out.line("retention " + mb + " " + ms * 1000000 / ALLOCATIONS + " " + sum + " " + walked);
        }
    }
}
