// Small browser-like surface over the engine's jsb object for the showcase.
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

    ['KeyDown', 'KeyUp', 'MouseDown', 'MouseUp', 'Resize'].forEach(function (name) {
        jsb['on' + name] = function (ev) { emit(name.toLowerCase(), ev); };
    });
    jsb.onClose = function () { emit('close'); };

    global.exitGame = function () {
        if (typeof global.__exit === 'function') global.__exit();
    };

    console.info('web-adapter ready');
})(this);
