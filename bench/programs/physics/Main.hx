// Particle physics over Float arrays: 2,000 particles joined in chains by springs (a square root each),
// with gravity, drag and bounces off the walls of a box.
class Main {
    static function main() {
        var n = 2000;
        var px:Array<Float> = [], py:Array<Float> = [], vx:Array<Float> = [], vy:Array<Float> = [];
        for (i in 0...n) {
            px.push((i % 50) * 2.0);
            py.push(Std.int(i / 50) * 2.0);
            vx.push(((i % 7) - 3) * 0.5);
            vy.push(((i % 5) - 2) * 0.5);
        }
        var dt = 0.01, k = 40.0, rest = 2.0, drag = 0.999, bounces = 0;
        for (step in 0...800) {
            for (i in 0...n - 1) {
                if (i % 50 == 49) continue;
                var dx = px[i + 1] - px[i], dy = py[i + 1] - py[i];
                var d = Math.sqrt(dx * dx + dy * dy);
                if (d > 0) {
                    var f = k * (d - rest) / d * dt;
                    vx[i] += dx * f;
                    vy[i] += dy * f;
                    vx[i + 1] -= dx * f;
                    vy[i + 1] -= dy * f;
                }
            }
            for (i in 0...n) {
                var x = px[i], y = py[i];
                var u = vx[i] * drag, v = (vy[i] + 9.8 * dt) * drag;
                x += u * dt;
                y += v * dt;
                if (x < 0) { x = -x; u = -u; bounces++; }
                if (x > 100) { x = 200 - x; u = -u; bounces++; }
                if (y > 100) { y = 200 - y; v = -v * 0.8; bounces++; }
                px[i] = x;
                py[i] = y;
                vx[i] = u;
                vy[i] = v;
            }
        }
        var sx = 0.0, sy = 0.0;
        for (i in 0...n) {
            sx += px[i];
            sy += py[i];
        }
        Out.line("physics " + bounces + " " + Math.round(sx * 1000) + " " + Math.round(sy * 1000));
    }
}
