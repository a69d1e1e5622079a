// Filters, bitmaps and the system classes as scripts use them: filter defaults and conversions, gradient
// arrays capped at 255, a display object's filter list copied both ways, BitmapData sizes and Bitmap
// switches, the fixed answers of System, Security and Capabilities, ByteArray text of embedded binaries,
// and LumoFunctions.translate without a host translation.
import flash.display.Bitmap;
import flash.display.BitmapData;
import flash.display.Sprite;
import flash.filters.BevelFilter;
import flash.filters.BitmapFilter;
import flash.filters.ColorMatrixFilter;
import flash.filters.DropShadowFilter;
import flash.filters.GlowFilter;
import flash.filters.GradientGlowFilter;

@:file("little.bin") class Little extends flash.utils.ByteArray {}
@:file("big.bin") class Big extends flash.utils.ByteArray {}
@:file("plain.bin") class Plain extends flash.utils.ByteArray {}

class Main {
    static function text(v:Dynamic):String {
        return untyped __global__["String"](v);
    }

    static function attempt(f:Void->Dynamic):String {
        try {
            return text(f());
        } catch (e:Dynamic) {
            return "threw " + text(untyped __global__["flash.utils.getQualifiedClassName"](e));
        }
    }

    static function round(v:Float):String {
        return text(Math.round(v * 1000) / 1000);
    }

    static function filters() {
        var g = new GlowFilter();
        Out.line("glow " + StringTools.hex(g.color, 6) + " " + g.alpha + " " + g.blurX + " " + g.blurY + " " + g.strength
            + " " + g.quality + " " + g.inner + " " + g.knockout);
        var d = new DropShadowFilter();
        d.alpha = 0.5;
        var half = round(d.alpha);
        d.alpha = 2;
        var over = d.alpha;
        d.alpha = -1;
        Out.line("alpha setter " + half + " " + over + " " + d.alpha);
        d.angle = 90;
        Out.line("angle " + round(d.angle) + " hideObject " + d.hideObject);
        var b:Dynamic = new BevelFilter();
        var types:String = b.type;
        b.type = "outer";
        types += " " + b.type;
        b.type = "sideways";
        types += " " + b.type;
        b.type = "full";
        Out.line("bevel types " + types + " " + b.type);
        var gg = new GradientGlowFilter(4, 45, [0xFF0000, 0x00FF00, 0x0000FF], [1, 0.5], [0, 128, 255]);
        Out.line("gradient alphas " + round(gg.alphas[0]) + " " + round(gg.alphas[1]) + " " + gg.alphas[2]
            + " ratios " + gg.ratios[1]);
        var many:Array<Dynamic> = [];
        for (i in 0...300) many[i] = i;
        var capped = new GradientGlowFilter(4, 45, many);
        Out.line("capped " + capped.colors[254] + " " + capped.colors[255]);
        var cm = new ColorMatrixFilter();
        var m = cm.matrix;
        Out.line("colour matrix " + m[0] + " " + m[1] + " " + m[6] + " " + m[18] + " " + m[19]);
        var s = new Sprite();
        s.filters = [g, d];
        Out.line("filters " + text(untyped __global__["flash.utils.getQualifiedClassName"](s.filters[1])));
        var loose:Dynamic = s;
        Out.line("non-filter " + attempt(function() { loose.filters = [g, 5]; return "set"; })
            + " kept " + text(untyped __global__["flash.utils.getQualifiedClassName"](s.filters[0])));
        var read:GlowFilter = cast s.filters[0];
        read.color = 0xFF;
        var again:GlowFilter = cast s.filters[0];
        Out.line("copies " + StringTools.hex(again.color, 6) + " " + (s.filters[0] == s.filters[0]));
        var list:Array<BitmapFilter> = [];
        for (i in 0...300) list[i] = g;
        s.filters = list;
        Out.line("300 filters keep " + text(s.filters[254] != null) + " " + text(s.filters[255]));
        var clone:GradientGlowFilter = cast gg.clone();
        clone.colors = [1];
        Out.line("clone " + clone.colors[0] + " " + gg.colors[0]);
    }

    static function bitmaps() {
        Out.line("bitmap data " + new BitmapData(3840, 1).width + " "
            + attempt(function() return new BitmapData(3841, 1)) + " " + attempt(function() return new BitmapData(-1, 1)) + " "
            + new BitmapData(0, 0).height);
        var opaque = new BitmapData(2, 2, false, 0);
        Out.line("transparent " + opaque.transparent + " " + new BitmapData(1, 1).transparent);
        Out.line("getPixel " + attempt(function() return opaque.getPixel(0, 0)));
        var bitmap = new Bitmap();
        Out.line("bitmap " + bitmap.bitmapData + " " + bitmap.pixelSnapping + " " + bitmap.smoothing);
        var shown = new Bitmap(opaque, cast "always", true);
        Out.line("bitmap given " + (shown.bitmapData == opaque) + " " + shown.pixelSnapping + " " + shown.smoothing);
        shown.pixelSnapping = cast "never";
        Out.line("snapping " + shown.pixelSnapping + " " + new Bitmap(null, cast "high").pixelSnapping);
    }

    static function system() {
        Out.line("memory " + flash.system.System.totalMemory);
        var caps = flash.system.Capabilities;
        Out.line("capabilities " + caps.manufacturer + ", " + caps.os + ", " + caps.language + ", " + caps.playerType
            + ", " + caps.version + ", " + caps.pixelAspectRatio);
        Out.line("sandbox " + flash.system.Security.sandboxType);
        var domain = flash.system.ApplicationDomain.currentDomain;
        Out.line("domain " + (domain != null) + " " + (domain == flash.system.ApplicationDomain.currentDomain));
        Out.line("bytes " + new Little().toString() + " " + new Big().toString() + " " + new Plain().toString() + " ["
            + new flash.utils.ByteArray().toString() + "]");
        Out.line("translate " + untyped __global__["LumoFunctions"].translate("hello"));
        Out.line("sound " + attempt(function() return new flash.media.Sound()));
    }

    static function main() {
        filters();
        bitmaps();
        system();
    }
}
