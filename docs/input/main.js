// The bundle of docs/input.md: prints every key, mouse and window event the engine hands script,
// with its fields, and ends on the Q key (or when the window is closed).
(function (global) {
    'use strict';

    // The key codes of the keys this bundle names (see the table in docs/input.md).
    var KEY = { ENTER: 13, SHIFT: 16, ESCAPE: 27, SPACE: 32, LEFT: 37, UP: 38, RIGHT: 39, DOWN: 40, A: 65, Q: 81, F1: 112 };
    var BUTTON = ['left', 'middle', 'right'];

    // The engine's objects are reused for every event of their kind: copy what you keep.
    function keyLine(type, ev) {
        return 'input: ' + type + ' keyCode ' + ev.keyCode + ' code "' + ev.code + '" shift ' + ev.shiftKey + ' ctrl ' +
            ev.ctrlKey + ' alt ' + ev.altKey + ' meta ' + ev.metaKey + ' repeat ' + ev.repeat + ' window ' + ev.windowId;
    }
    var held = {};
    jsb.onKeyDown = function (ev) {
        held[ev.keyCode] = true;
        console.info(keyLine('keydown', ev));
        if (ev.keyCode === KEY.Q) __exit(0);
    };
    jsb.onKeyUp = function (ev) {
        delete held[ev.keyCode];
        console.info(keyLine('keyup', ev));
    };
    jsb.onMouseDown = function (ev) {
        console.info('input: mousedown button ' + ev.button + ' (' + BUTTON[ev.button] + ') at ' + ev.x + ', ' + ev.y +
            ' window ' + ev.windowId);
    };
    jsb.onMouseUp = function (ev) {
        console.info('input: mouseup button ' + ev.button + ' (' + BUTTON[ev.button] + ') at ' + ev.x + ', ' + ev.y);
    };
    var moves = 0;
    jsb.onMouseMove = function (ev) {
        moves += 1;
        console.info('input: mousemove at ' + ev.x + ', ' + ev.y + ' by ' + ev.xDelta + ', ' + ev.yDelta);
    };
    jsb.onMouseWheel = function (ev) {
        console.info('input: mousewheel ' + ev.wheelDeltaX + ', ' + ev.wheelDeltaY);
    };
    jsb.onWindowEnter = function () { console.info('input: pointer entered the window'); };
    jsb.onWindowLeave = function () { console.info('input: pointer left the window'); };
    jsb.onPause = function () { console.info('input: pause'); };
    jsb.onResume = function () { console.info('input: resume'); };
    jsb.onResize = function (ev) { console.info('input: resize ' + ev.width + ' x ' + ev.height); };
    jsb.onClose = function () {
        console.info('input: close');
        __exit(0);
    };

    var frames = 0;
    global.gameTick = function () {
        frames += 1;
        if (frames === 1) console.info('input: first frame');
    };
})(this);
