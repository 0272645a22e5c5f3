// The bundle of docs/failures.md: makes the mistakes the page describes, one a frame, and prints
// what script got back from each; ends after the last. With --fail-at-start it throws before it
// defines gameTick instead.
(function (global) {
    'use strict';

    if (jsb.process.argv.indexOf('--fail-at-start') > 0) throw new Error('failures: stopped at the start');

    function show(value) {
        return typeof value === 'string' ? JSON.stringify(value) : String(value);
    }

    // An exception nobody catches is reported in the log; these see it too.
    jsb.onError(function (location, message, stack) {
        console.info('failures: jsb.onError got ' + JSON.stringify(String(message).trim()));
    });
    global.__errorHandler = function (location, line, message, stack) {
        console.info('failures: __errorHandler got line ' + line + ', ' + JSON.stringify(String(message).trim()));
    };

    var steps = [
        // A native call given the wrong number of arguments: two error lines, and undefined.
        function () {
            var got = jsb.saveImageData(new Uint8Array(4));
            console.info('failures: saveImageData with one argument gave ' + show(got));
        },
        // A generated binding given a count none of its forms takes: the same two lines.
        function () {
            var got = new jsb.Node('n').setWorldPosition(1, 2);
            console.info('failures: setWorldPosition(1, 2) gave ' + show(got));
        },
        // A value the engine cannot take (a sub-model slot past what a model holds).
        function () {
            var model = new jsb.Model();
            model.initialize();
            var got = model.initSubModel(5000, null, null);
            console.info('failures: initSubModel(5000) gave ' + show(got));
        },
        // A value that converts is not refused: a string where a number is wanted is taken as one.
        function () {
            var node = new jsb.Node('n');
            node.setLayer('not a number');
            console.info('failures: setLayer("not a number") set layer ' + node.getLayer());
        },
        // A file that cannot be written (its folder is not there): the callback gets false, the log
        // says which file and why.
        function () {
            jsb.saveImageData(new Uint8Array(4), 1, 1, 'no/such/folder/a.png', function (ok) {
                console.info('failures: saveImageData into a missing folder called back ' + ok);
            });
        },
        // A missing module gives undefined, and the script goes on.
        function () {
            var got = requireModule('no/such/module');
            console.info('failures: requireModule of a missing module gave ' + show(got));
        },
        function () {
            console.info('failures: getItem of a key never set gave ' + show(sys.localStorage.getItem('never set')));
        },
        // An image that is not there is refused at once: undefined, and the callback is never called.
        function () {
            var got = jsb.loadImage('textures/missing.png', function () {
                console.info('failures: loadImage of a missing file called back');
            });
            console.info('failures: loadImage of a missing file gave ' + show(got));
        },
        // An image that is there but is no image: the load starts (true), and the callback gets
        // nothing; the log says why.
        function () {
            var got = jsb.loadImage('main.js', function () {
                console.info('failures: loadImage of a file that is no image called back with ' + arguments.length + ' arguments');
            });
            console.info('failures: loadImage of a file that is no image gave ' + show(got));
        },
        // console.error and console.warn are log lines of their level.
        function () {
            console.warn('failures: a warning');
            console.error('failures: an error');
        },
        // An exception from the tick: reported, and the next tick runs.
        function () {
            null.thing = 1;
        },
        function () {
            console.info('failures: the tick after the exception ran');
        },
    ];

    var frames = 0;
    global.gameTick = function () {
        frames += 1;
        if (frames <= steps.length) steps[frames - 1]();
        // A few frames more for the callbacks of the last steps.
        if (frames === steps.length + 30) {
            console.info('failures: done');
            __exit(0);
        }
    };
})(this);
