// A user-interface tree of 1,406 nodes: a recursive layout that stacks children, then a walk that counts
// the visible nodes inside a moving viewport and hit tests that find the deepest node under a point. The
// host may give the number of frames.
class Node {
    public var id:Int;
    public var visible:Bool;
    public var x:Float = 0;
    public var y:Float = 0;
    public var w:Float = 0;
    public var h:Float = 0;
    public var children:Array<Node>;

    public function new(id:Int) {
        this.id = id;
        visible = id % 13 != 5;
        children = [];
    }
}

class Main {
    static var next = 0;
    static var fans = [5, 5, 5, 10];

    static function build(depth:Int):Node {
        var node = new Node(next++);
        if (depth < fans.length) for (i in 0...fans[depth]) node.children.push(build(depth + 1));
        return node;
    }

    static function layout(node:Node, x:Float, y:Float, frame:Int) {
        node.x = x;
        node.y = y;
        if (node.children.length == 0) {
            node.w = 10 + (node.id + frame) % 5;
            node.h = 8;
            return;
        }
        var cy = y + 2, widest = 0.0;
        for (c in node.children) {
            layout(c, x + 4, cy, frame);
            cy += c.h + 1;
            if (c.w > widest) widest = c.w;
        }
        node.w = widest + 8;
        node.h = cy - y + 1;
    }

    static function countVisible(node:Node, vx:Float, vy:Float, vw:Float, vh:Float):Int {
        if (!node.visible) return 0;
        if (node.x > vx + vw || node.x + node.w < vx || node.y > vy + vh || node.y + node.h < vy) return 0;
        var n = 1;
        for (c in node.children) n += countVisible(c, vx, vy, vw, vh);
        return n;
    }

    static function hit(node:Node, px:Float, py:Float):Int {
        if (!node.visible || px < node.x || px >= node.x + node.w || py < node.y || py >= node.y + node.h) return -1;
        var i = node.children.length - 1;
        while (i >= 0) {
            var found = hit(node.children[i], px, py);
            if (found >= 0) return found;
            i--;
        }
        return node.id;
    }

    static function main() {
        var root = build(0);
        var seen = 0, hits = 0;
        for (frame in 0...Host.size(800)) {
            layout(root, 0, 0, frame);
            seen += countVisible(root, 0, (frame * 90) % 12000, 200, 1200);
            for (p in 0...100) hits += hit(root, (p * 7) % 40, (p * 331 + frame * 97) % 12000) + 1;
        }
        Out.line("tree " + next + " " + seen + " " + hits + " " + Math.round(root.h));
    }
}
