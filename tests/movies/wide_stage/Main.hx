// A movie whose stage is 8000 x 2000 pixels: lumo-play draws it scaled down to fit 4096 on each side.
class Main {
    static function main() {
        Out.line("wide stage " + flash.Lib.current.stage.stageWidth);
    }
}
