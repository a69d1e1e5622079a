// Five-pointed stars drawn by script as one loop each (moveTo, then lineTo through every second point of
// a regular pentagon and back): one opaque, one half transparent. The loop crosses itself five times;
// the test reads the picture through the software rasteriser.
class Main {
    static function star(g:flash.display.Graphics, cx:Float, cy:Float, r:Float) {
        for (i in 0...6) {
            var a = -Math.PI / 2 + 4 * Math.PI * (i % 5) / 5;
            var x = cx + r * Math.cos(a), y = cy + r * Math.sin(a);
            if (i == 0) g.moveTo(x, y) else g.lineTo(x, y);
        }
    }

    static function main() {
        var g = flash.Lib.current.graphics;
        g.beginFill(0x2266CC);
        star(g, 110, 150, 100);
        g.endFill();
        g.beginFill(0x2266CC, 0.5);
        star(g, 300, 150, 90);
        g.endFill();
        Out.line("drawn");
    }
}
