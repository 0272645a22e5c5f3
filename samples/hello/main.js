// The hello sample: counts frames, reports a key and a mouse click, and leaves by itself when
// started with "--frames N". It logs at info level so the lines show with the default log level.
(function (global) {
    'use strict';
    var argv = (global.jsb && global.jsb.process && global.jsb.process.argv) || [];
    var frameLimit = 0;
    for (var i = 0; i < argv.length - 1; ++i) {
        if (argv[i] === '--frames') frameLimit = parseInt(argv[i + 1], 10) || 0;
    }

    var frames = 0;
    var win = (global.jsb && global.jsb.window) || {};
    console.info('hello: window ' + win.innerWidth + 'x' + win.innerHeight);

    global.addEventListener('keydown', function (ev) {
        console.info('hello: key ' + ev.keyCode);
        if (ev.keyCode === 27) global.exitGame(); // Escape
    });
    global.addEventListener('mousedown', function (ev) {
        console.info('hello: click ' + ev.button + ' at ' + ev.x + ',' + ev.y);
    });
    global.addEventListener('close', function () {
        console.info('hello: window closed');
        global.exitGame();
    });

    global.gameTick = function (ms) {
        frames += 1;
        if (frames === 1) console.info('hello: first tick at ' + ms + ' ms');
        if (frameLimit > 0 && frames === frameLimit) {
            console.info('hello: ' + frames + ' frames, exiting');
            global.exitGame();
        }
    };

    console.info('hello: main.js loaded');
})(this);
