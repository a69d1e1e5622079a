// Object allocation with method calls: short-lived vectors made and combined through methods.
class Vec {
    public var x:Float;
    public var y:Float;

    public function new(x:Float, y:Float) {
        this.x = x;
        this.y = y;
    }

    public function add(o:Vec):Vec {
        return new Vec(x + o.x, y + o.y);
    }

    public function scale(k:Float):Vec {
        return new Vec(x * k, y * k);
    }

    public function dot(o:Vec):Float {
        return x * o.x + y * o.y;
    }
}

class Main {
    static function main() {
        var acc = new Vec(0, 0);
        var checksum = 0.0;
        for (i in 0...1000000) {
            var v = new Vec(i % 7, i % 11);
            acc = acc.add(v.scale(0.5));
            checksum += v.dot(acc) * 1e-9;
        }
        Out.line("objects " + Math.round(acc.x) + " " + Math.round(acc.y) + " " + Math.round(checksum));
    }
}
