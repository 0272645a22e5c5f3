// Small browser-like surface over the engine's jsb object, shared by the sample games (the
// showcase bundle takes this file too).
(function (global) {
    'use strict';
    var jsb = global.jsb = global.jsb || {};
    var listeners = {};

    global.addEventListener = function (type, fn) {
        (listeners[type] = listeners[type] || []).push(fn);
    };

    function emit(type, ev) {
        var list = listeners[type];
        if (!list) return;
        for (var i = 0; i < list.length; ++i) list[i](ev);
    }

    jsb.onKeyDown = function (ev) { emit('keydown', ev); };
    jsb.onKeyUp = function (ev) { emit('keyup', ev); };
    jsb.onMouseDown = function (ev) { emit('mousedown', ev); };
    jsb.onMouseUp = function (ev) { emit('mouseup', ev); };
    jsb.onResize = function (ev) { emit('resize', ev); };
    // A game that does not listen for its close is closed, as a page without a handler is.
    jsb.onClose = function () {
        if (listeners.close && listeners.close.length) emit('close');
        else global.exitGame(0);
    };

    // Ends the program after the running frame; code is its exit code (0 when not given).
    global.exitGame = function (code) {
        if (typeof global.__exit === 'function') global.__exit(code === undefined ? 0 : code);
    };

    console.info('web-adapter ready');
})(this);
