// Floating-point physics: the five-body planetary simulation, its energy before and after.
class Body {
    public var x:Float;
    public var y:Float;
    public var z:Float;
    public var vx:Float;
    public var vy:Float;
    public var vz:Float;
    public var mass:Float;

    public function new(x:Float, y:Float, z:Float, vx:Float, vy:Float, vz:Float, mass:Float) {
        this.x = x;
        this.y = y;
        this.z = z;
        this.vx = vx;
        this.vy = vy;
        this.vz = vz;
        this.mass = mass;
    }
}

class Main {
    static inline var PI = 3.141592653589793;
    static inline var SOLAR_MASS = 4 * PI * PI;
    static inline var DAYS = 365.24;

    static function bodies():Array<Body> {
        return [
            new Body(0, 0, 0, 0, 0, 0, SOLAR_MASS),
            new Body(4.84143144246472090e+00, -1.16032004402742839e+00, -1.03622044471123109e-01,
                1.66007664274403694e-03 * DAYS, 7.69901118419740425e-03 * DAYS, -6.90460016972063023e-05 * DAYS,
                9.54791938424326609e-04 * SOLAR_MASS),
            new Body(8.34336671824457987e+00, 4.12479856412430479e+00, -4.03523417114321381e-01,
                -2.76742510726862411e-03 * DAYS, 4.99852801234917238e-03 * DAYS, 2.30417297573763929e-05 * DAYS,
                2.85885980666130812e-04 * SOLAR_MASS),
            new Body(1.28943695621391310e+01, -1.51111514016986312e+01, -2.23307578892655734e-01,
                2.96460137564761618e-03 * DAYS, 2.37847173959480950e-03 * DAYS, -2.96589568540237556e-05 * DAYS,
                4.36624404335156298e-05 * SOLAR_MASS),
            new Body(1.53796971148509165e+01, -2.59193146099879641e+01, 1.79258772950371181e-01,
                2.68067772490389322e-03 * DAYS, 1.62824170038242295e-03 * DAYS, -9.51592254519715870e-05 * DAYS,
                5.15138902046611451e-05 * SOLAR_MASS)
        ];
    }

    static function offset(b:Array<Body>, n:Int) {
        var px = 0.0, py = 0.0, pz = 0.0;
        for (i in 0...n) {
            var o = b[i];
            px += o.vx * o.mass;
            py += o.vy * o.mass;
            pz += o.vz * o.mass;
        }
        var sun = b[0];
        sun.vx = -px / SOLAR_MASS;
        sun.vy = -py / SOLAR_MASS;
        sun.vz = -pz / SOLAR_MASS;
    }

    static function energy(b:Array<Body>, n:Int):Float {
        var e = 0.0;
        for (i in 0...n) {
            var o = b[i];
            e += 0.5 * o.mass * (o.vx * o.vx + o.vy * o.vy + o.vz * o.vz);
            for (j in i + 1...n) {
                var p = b[j];
                var dx = o.x - p.x, dy = o.y - p.y, dz = o.z - p.z;
                e -= o.mass * p.mass / Math.sqrt(dx * dx + dy * dy + dz * dz);
            }
        }
        return e;
    }

    static function advance(b:Array<Body>, n:Int, dt:Float) {
        for (i in 0...n) {
            var o = b[i];
            for (j in i + 1...n) {
                var p = b[j];
                var dx = o.x - p.x, dy = o.y - p.y, dz = o.z - p.z;
                var d2 = dx * dx + dy * dy + dz * dz;
                var mag = dt / (d2 * Math.sqrt(d2));
                var pm = p.mass * mag, om = o.mass * mag;
                o.vx -= dx * pm;
                o.vy -= dy * pm;
                o.vz -= dz * pm;
                p.vx += dx * om;
                p.vy += dy * om;
                p.vz += dz * om;
            }
        }
        for (i in 0...n) {
            var o = b[i];
            o.x += dt * o.vx;
            o.y += dt * o.vy;
            o.z += dt * o.vz;
        }
    }

    static function main() {
        var b = bodies();
        var n = 5;
        offset(b, n);
        var before = Math.round(energy(b, n) * 1e9);
        for (step in 0...200000) advance(b, n, 0.01);
        var after = Math.round(energy(b, n) * 1e9);
        Out.line("energy " + before + " " + after);
    }
}
