// Vector.<Number> math: particles in typed vectors moved by their velocities and bounced inside a box,
// each frame's points put through a 2D transform (itself in a vector) into a second vector, then the
// transformed points' dot products and unit directions summed. The host may give the number of frames.
import flash.Vector;

class Main {
    static inline var N = 500;

    static function main() {
        var frames = Host.size(400);
        var px = new Vector<Float>(N), py = new Vector<Float>(N);
        var vx = new Vector<Float>(N), vy = new Vector<Float>(N);
        var out = new Vector<Float>(N * 2), m = new Vector<Float>(6);
        for (i in 0...N) {
            px[i] = (i * 37) % 640;
            py[i] = (i * 91) % 480;
            vx[i] = ((i % 7) - 3) * 0.5;
            vy[i] = ((i % 5) - 2) * 0.75;
        }
        var sum = 0.0;
        for (f in 0...frames) {
            m[0] = 0.8;
            m[1] = -0.6;
            m[2] = 0.6;
            m[3] = 0.8;
            m[4] = f % 50;
            m[5] = (f * 3) % 40;
            for (i in 0...N) {
                var x = px[i] + vx[i], y = py[i] + vy[i];
                if (x < 0 || x > 640) {
                    vx[i] = -vx[i];
                    x = px[i] + vx[i];
                }
                if (y < 0 || y > 480) {
                    vy[i] = -vy[i];
                    y = py[i] + vy[i];
                }
                px[i] = x;
                py[i] = y;
                out[i * 2] = m[0] * x + m[2] * y + m[4];
                out[i * 2 + 1] = m[1] * x + m[3] * y + m[5];
            }
            var dot = 0.0, unit = 0.0;
            for (i in 0...N - 1) {
                var ax = out[i * 2], ay = out[i * 2 + 1], bx = out[i * 2 + 2], by = out[i * 2 + 3];
                dot += ax * bx + ay * by;
                var l = Math.sqrt(ax * ax + ay * ay);
                if (l > 0) unit += ax / l * 0.5 + ay / l * 0.25;
            }
            sum += dot * 1e-6 + unit;
        }
        Out.line("vecmath " + Math.round(sum) + " " + Math.round(px[0] + py[N - 1]));
    }
}
