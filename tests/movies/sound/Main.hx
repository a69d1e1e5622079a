// The sound classes against the mixer: a linked sound (a tenth of a second of 8-bit tone) played three times
// panned fully right, while seven silent plays fill the other channels so that a ninth play answers null;
// stopped channels detach and answer the identity transform. lumo-play --wav records what is heard.
import flash.media.Sound;
import flash.media.SoundChannel;
import flash.media.SoundMixer;
import flash.media.SoundTransform;

@:sound("tone.wav") class Tone extends Sound {}

class Main {
    static function text(v:Dynamic):String {
        return untyped __global__["String"](v);
    }

    static function main() {
        var tone = new Tone();
        Out.line("tone " + tone.length + " ms, " + tone.bytesTotal + " bytes");
        var right = new SoundTransform(1, 1);
        Out.line("pan law " + right.leftToLeft + " " + Math.round(right.rightToRight * 1000) / 1000 + " pan " + right.pan);
        var heard = tone.play(0, 3, right);
        Out.line("playing " + (heard != null) + " pan " + heard.soundTransform.pan);
        var silent:Array<SoundChannel> = [];
        for (i in 0...7) silent[i] = tone.play(0, 0, new SoundTransform(0));
        Out.line("ninth play " + tone.play());
        for (i in 0...7) silent[i].stop();
        silent[0].stop();
        var detached = silent[0].soundTransform;
        Out.line("detached " + detached.volume + " " + detached.leftToLeft + " " + detached.rightToRight);
        Out.line("position " + silent[1].position);
        Out.line("mixer " + SoundMixer.soundTransform.volume);
    }
}
