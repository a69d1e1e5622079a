// Method calls on small objects: 2-D vectors whose add, scale and dot make new vectors, and entities
// whose update moves them through those methods and keeps them inside a box.
class Vec2 {
    public var x:Float;
    public var y:Float;

    public function new(x:Float, y:Float) {
        this.x = x;
        this.y = y;
    }

    public function add(o:Vec2):Vec2 {
        return new Vec2(x + o.x, y + o.y);
    }

    public function scale(k:Float):Vec2 {
        return new Vec2(x * k, y * k);
    }

    public function dot(o:Vec2):Float {
        return x * o.x + y * o.y;
    }
}

class Entity {
    public var pos:Vec2;
    public var vel:Vec2;
    public var hits:Int;

    public function new(i:Int) {
        pos = new Vec2(i % 17, i % 23);
        vel = new Vec2((i % 5) - 2, (i % 7) - 3);
        hits = 0;
    }

    public function update(dt:Float, gravity:Vec2) {
        vel = vel.add(gravity.scale(dt));
        pos = pos.add(vel.scale(dt));
        if (pos.x < 0 || pos.x > 100) {
            vel = new Vec2(-vel.x, vel.y);
            hits++;
        }
        if (pos.y < 0 || pos.y > 100) {
            vel = new Vec2(vel.x, -vel.y * 0.9);
            hits++;
        }
    }

    public function energy():Float {
        return vel.dot(vel) * 0.5;
    }
}

class Main {
    static function main() {
        var entities = [for (i in 0...200) new Entity(i)];
        var gravity = new Vec2(0, 9.8);
        var energy = 0.0;
        for (step in 0...1500) {
            for (e in entities) e.update(0.01, gravity);
            if (step % 100 == 0) for (e in entities) energy += e.energy();
        }
        var hits = 0, sx = 0.0;
        for (e in entities) {
            hits += e.hits;
            sx += e.pos.x + e.pos.y;
        }
        Out.line("methods " + hits + " " + Math.round(sx * 1000) + " " + Math.round(energy * 1000));
    }
}
