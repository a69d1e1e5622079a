// A document class that builds a tree of sprites and library clips and works it the way scripts do: the
// added and removed events, every DisplayObject property written and read back, the child list, custom
// events through capture, target and bubbling, enterFrame over several frames, a Timer, frame scripts and
// frame jumps by number and label, and the mouse and keyboard events of the host input (play.args).
import flash.display.DisplayObject;
import flash.display.MovieClip;
import flash.display.Sprite;
import flash.events.Event;
import flash.events.KeyboardEvent;
import flash.events.MouseEvent;
import flash.events.TimerEvent;
import flash.utils.Timer;

class Main {
    static var root:MovieClip;
    static var a:Sprite;
    static var b:Sprite;
    static var c:Clip;
    static var block:Block;
    static var frame = 1;

    // Names for the log: the stage, null, or the object's name.
    static function name(o:Dynamic):String {
        if (o == null) return "null";
        if (o == root.stage) return "stage";
        return (o : DisplayObject).name;
    }

    // A number with at most two decimals (rotated matrices carry float noise).
    static function r(v:Float):String {
        return "" + Math.round(v * 100) / 100;
    }

    static function attempt(f:Void->Void):String {
        try {
            f();
            return "ok";
        } catch (e:Dynamic) {
            return "threw " + untyped __global__["flash.utils.getQualifiedClassName"](e);
        }
    }

    static function heard(e:Event):Void {
        Out.line(e.type + " " + name(e.target) + " at " + name(e.currentTarget) + " phase " + e.eventPhase);
    }

    static function main() {
        root = flash.Lib.current;
        tree();
        properties();
        coordinates();
        events();
        timeline();
        input();
        Out.line("main done");
    }

    // ---- the tree ----
    static function tree() {
        a = new Sprite();
        a.name = "a";
        a.addEventListener(Event.ADDED, heard);
        a.addEventListener(Event.ADDED_TO_STAGE, heard);
        root.addChild(a);
        b = new Sprite();
        b.name = "b";
        a.addChild(b);
        c = new Clip();
        c.name = "c";
        c.addEventListener(Event.REMOVED, heard);
        c.addEventListener(Event.REMOVED_FROM_STAGE, heard);
        b.addChild(c);
        block = new Block();
        block.name = "block";
        a.addChild(block);
        Out.line("children " + a.numChildren + " " + name(a.getChildAt(0)) + " " + name(a.getChildAt(1)) + " index "
            + a.getChildIndex(block) + " contains " + a.contains(c) + " " + b.contains(block) + " by name "
            + name(a.getChildByName("block")) + " " + name(a.getChildByName("nobody")));
        a.setChildIndex(block, 0);
        Out.line("reordered " + name(a.getChildAt(0)) + " " + name(a.getChildAt(1)));
        a.swapChildren(block, b);
        Out.line("swapped " + name(a.getChildAt(0)) + " " + name(a.getChildAt(1)));
        Out.line("out of range " + attempt(function() a.getChildAt(2)) + " " + attempt(function() a.addChild(root)));
        Out.line("parent " + name(c.parent) + " root " + (c.root == root) + " stage " + name(c.stage) + " unplaced "
            + (new Sprite().stage == null));
        var unnamed = new Sprite();
        a.addChild(unnamed);
        Out.line("generated " + unnamed.name.substr(0, 8) + " found " + (a.getChildByName(unnamed.name) == unnamed));
        a.removeChild(unnamed);
    }

    // ---- every DisplayObject property ----
    static function properties() {
        b.x = 10;
        b.y = 20;
        Out.line("x " + b.x + " y " + b.y + " width " + b.width + " height " + b.height);
        b.scaleX = 2;
        Out.line("scaled " + b.scaleX + " width " + b.width);
        b.rotation = 90;
        Out.line("rotated " + r(b.rotation) + " width " + r(b.width) + " height " + r(b.height) + " scaleX " + r(b.scaleX));
        b.rotation = -180;
        Out.line("half turn reads " + r(b.rotation));
        b.rotation = 0;
        b.scaleX = 1;
        b.scaleY = -1;
        Out.line("mirrored " + b.scaleY);
        b.scaleY = 1;
        b.width = 30;
        b.height = 10;
        Out.line("sized " + r(b.scaleX) + " " + r(b.scaleY) + " " + r(b.width) + " " + r(b.height));
        b.scaleX = 1;
        b.scaleY = 1;
        b.alpha = 0.5;
        b.visible = false;
        Out.line("alpha " + b.alpha + " visible " + b.visible);
        b.alpha = 1;
        b.visible = true;
        b.blendMode = flash.display.BlendMode.MULTIPLY;
        Out.line("blend " + b.blendMode + " " + attempt(function() b.blendMode = cast "sparkle"));
        b.blendMode = flash.display.BlendMode.NORMAL;
        b.cacheAsBitmap = true;
        Out.line("cacheAsBitmap " + b.cacheAsBitmap);
        b.cacheAsBitmap = false;
        // Rectangles come from getBounds here: the geometry classes' constructors are not the display's.
        var rect = b.getBounds(b);
        rect.x = 1;
        rect.y = 2;
        rect.width = 30;
        rect.height = 40;
        b.scrollRect = rect;
        var s = b.scrollRect;
        Out.line("scrollRect " + s.x + " " + s.y + " " + s.width + " " + s.height + " a copy " + (s != rect));
        b.scrollRect = null;
        rect.width = 16;
        b.scale9Grid = rect;
        Out.line("scale9Grid " + b.scale9Grid.width + " then " + attempt(function() b.scale9Grid = null) + " " + b.scale9Grid);
        block.mask = c;
        Out.line("mask " + name(block.mask));
        block.mask = null;
        Out.line("unmasked " + block.mask);
        var deep = new Sprite();
        deep.x = 3;
        deep.z = 7;
        deep.rotationY = 30;
        Out.line("z " + deep.z + " rotationY " + r(deep.rotationY) + " scaleZ " + r(deep.scaleZ) + " x kept " + deep.x);
        Out.line("opaqueBackground " + b.opaqueBackground + " loaderInfo " + (b.loaderInfo == null) + " root's "
            + (root.loaderInfo == root.loaderInfo) + " " + (root.loaderInfo.bytesTotal > 0));
        Out.line("root name " + root.name + " stage name " + root.stage.name);
        Out.line("transform " + (b.transform == b.transform));
    }

    // ---- coordinates, bounds and hit tests ----
    static function coordinates() {
        // a at (0, 0), b at (10, 20) and c in b at (0, 0): c's square covers (10, 20) to (30, 40) on the stage.
        var box = c.getBounds(root);
        Out.line("bounds " + r(box.x) + " " + r(box.y) + " " + r(box.width) + " " + r(box.height));
        Out.line("hitTestPoint " + c.hitTestPoint(15, 25) + " " + c.hitTestPoint(15, 25, true) + " "
            + c.hitTestPoint(45, 25));
        block.x = 29;
        Out.line("hitTestObject " + c.hitTestObject(block));
        block.x = 30;
        Out.line("touching " + c.hitTestObject(block));
        block.x = 100;
        block.y = 100;
    }

    // ---- custom events ----
    static function events() {
        var e = new Event("go");
        Out.line(e.toString());
        Out.line(new MouseEvent("click").toString());
        root.addEventListener("ping", heard, true);
        a.addEventListener("ping", heard);
        c.addEventListener("ping", heard, false, 5);
        c.addEventListener("ping", function(e:Event) Out.line("first at c"), false, 10);
        var ping = new Event("ping", true);
        Out.line("not cancelled " + c.dispatchEvent(ping));
        a.addEventListener("ping", function(e:Event) {
            Out.line("stopping at a");
            e.stopPropagation();
        }, true);
        Out.line("again " + c.dispatchEvent(ping));
        Out.line("has " + a.hasEventListener("ping") + " " + b.hasEventListener("ping") + " willTrigger "
            + attempt(function() a.willTrigger("ping")));
        a.removeEventListener("ping", heard);
        var cancel = new Event("cancelMe", false, true);
        b.addEventListener("cancelMe", function(e:Event) e.preventDefault());
        Out.line("cancelled " + !b.dispatchEvent(cancel) + " " + cancel.isDefaultPrevented());
    }

    // ---- enterFrame, frame scripts, frame jumps, a Timer ----
    static function timeline() {
        Out.line("clip frames " + c.totalFrames + " at " + c.currentFrame + " label " + c.currentLabel + " labels "
            + c.currentLabels.length + " " + c.currentLabels[1].name + "@" + c.currentLabels[1].frame + " scenes "
            + c.scenes.length + " " + c.currentScene.numFrames);
        untyped c.addFrameScript(0, function() Out.line("clip script frame 1"), 3, function() Out.line("clip script frame 4"));
        root.addEventListener(Event.ENTER_FRAME, on_frame);
        var t = new Timer(100, 2);
        t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent) Out.line("timer " + t.currentCount + " on frame " + frame));
        t.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent) Out.line("timerComplete " + t.running));
        t.start();
        Out.line("timer running " + t.running + " delay " + t.delay + " " + attempt(function() t.delay = -1));
        Out.line("bad timer " + attempt(function() new Timer(-1)));
    }

    static function on_frame(e:Event) {
        frame++;
        Out.line("enterFrame " + frame + " clip frame " + c.currentFrame);
        if (frame == 2) {
            c.gotoAndStop("four");
            Out.line("gotoAndStop four: frame " + c.currentFrame);
        } else if (frame == 3) {
            c.gotoAndPlay(2);
            Out.line("gotoAndPlay 2: frame " + c.currentFrame + " label " + c.currentLabel);
            Out.line("missing label " + attempt(function() c.gotoAndStop("nowhere")));
        } else if (frame == 5) {
            b.removeChild(c);
            Out.line("removed, on stage " + (c.stage != null));
        } else if (frame == 9) {
            root.removeEventListener(Event.ENTER_FRAME, on_frame);
            Out.line("enterFrame listener removed");
        }
    }

    // ---- host input: listeners for the events play.args sends ----
    static function input() {
        for (type in [MouseEvent.MOUSE_OVER, MouseEvent.ROLL_OVER, MouseEvent.MOUSE_DOWN, MouseEvent.MOUSE_UP,
                      MouseEvent.CLICK, MouseEvent.MOUSE_OUT, MouseEvent.ROLL_OUT, MouseEvent.MOUSE_WHEEL])
            block.addEventListener(type, function(e:MouseEvent) {
                Out.line("mouse " + e.type + " " + name(e.target) + " local " + e.localX + "," + e.localY + " stage "
                    + e.stageX + "," + e.stageY + " down " + e.buttonDown + " delta " + e.delta);
            });
        root.stage.addEventListener(KeyboardEvent.KEY_DOWN, function(e:KeyboardEvent) {
            Out.line("key down " + e.keyCode + " char " + e.charCode + " target " + name(e.target) + " at "
                + name(e.currentTarget) + " phase " + e.eventPhase);
        });
        root.stage.addEventListener(KeyboardEvent.KEY_UP, function(e:KeyboardEvent) Out.line("key up " + e.keyCode));
        root.stage.focus = block;
        Out.line("focus " + name(root.stage.focus));
    }
}
