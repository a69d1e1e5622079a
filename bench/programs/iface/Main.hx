// Calls through an interface: three classes behind one interface, called at one site in a loop over a
// list that mixes them, so that the site meets another class at every call. The host may give the number
// of rounds.
interface Area {
    function area():Float;
}

class Circle implements Area {
    var r:Float;

    public function new(r:Float) {
        this.r = r;
    }

    public function area():Float {
        return r * r * 3.0;
    }
}

class Box implements Area {
    var w:Float;
    var h:Float;

    public function new(w:Float, h:Float) {
        this.w = w;
        this.h = h;
    }

    public function area():Float {
        return w * h;
    }
}

class Wedge implements Area {
    var b:Float;
    var h:Float;

    public function new(b:Float, h:Float) {
        this.b = b;
        this.h = h;
    }

    public function area():Float {
        return b * h * 0.5;
    }
}

class Main {
    static function main() {
        var rounds = Host.size(2000);
        var shapes = new Array<Area>();
        for (i in 0...300) {
            var s:Area = switch (i % 3) {
                case 0: new Circle(1 + i % 4);
                case 1: new Box(1 + i % 5, 2 + i % 3);
                default: new Wedge(1 + i % 6, 1 + i % 7);
            }
            shapes.push(s);
        }
        var total = 0.0;
        for (round in 0...rounds) {
            for (s in shapes) total += s.area();
            if (total > 1000000) total -= 1000000;
        }
        Out.line("iface " + Math.round(total));
    }
}
