// The hello sample: counts frames, reports a key and a mouse click, and leaves by itself when
// started with "--frames N" (1 to 1000000). It logs at info level so the lines show with the
// default log level. "--help" prints the usage and ends it with exit code 0; any other argument,
// or a bad count, ends it at once with the usage and exit code 2.
(function (global) {
    'use strict';
    var argv = (global.jsb && global.jsb.process && global.jsb.process.argv) || [];
    var frameLimit = 0;
    var wrong = null;
    var usage = 'hello: usage: mireth417-desktop [--frames N]';
    if (argv.indexOf('--help') > 0) {
        console.info(usage);
        global.exitGame(0);
        return;
    }
    for (var i = 1; i < argv.length && !wrong; ++i) {
        if (argv[i] !== '--frames') wrong = 'unknown option: ' + JSON.stringify(String(argv[i]));
        else if (i + 1 >= argv.length) wrong = '--frames needs a value';
        else if (!/^[0-9]{1,7}$/.test(argv[++i]) || +argv[i] < 1 || +argv[i] > 1000000) {
            wrong = 'bad frame count: ' + JSON.stringify(String(argv[i]));
        } else frameLimit = +argv[i];
    }
    if (wrong) {
        console.error('hello: ' + wrong);
        console.error(usage);
        global.exitGame(2);
        return;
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
