// The showcase's own command-line switches, read from the process arguments:
//   --fixed-step         the clock advances 1/60 s a frame instead of following the wall clock
//   --capture N:path.png save frame N (counted from the first drawn frame) as a PNG under the
//                        writable folder; repeatable; the program ends after the last capture
//   --frames N           end after N drawn frames
//   --pose-time S        hold the skeletal animations at S seconds (0 < S <= 3600, up to
//                        three decimals), for pictures of known poses
//   --pipeline NAME      start with the forward (default), the deferred or the render-graph
//                        pipeline
//   --pipeline-at N:NAME switch to the named pipeline before frame N, as the keys do; repeatable
//   --bare-loop          run the frame loop and the script tick but skip the scene, 2D and
//                        middleware updates and drawing (the baseline of the frame benchmark)
//   --help               print the usage and end with exit code 0, whatever else is given
// An unknown switch or a malformed value is an error: the showcase then prints what was wrong
// and the usage and ends before drawing anything, so a typo never turns into a run that never
// ends or a bad write.
'use strict';

var MAX_FRAME = 1000000;
var MAX_POSE_SECONDS = 3600;
var PIPELINES = ['forward', 'deferred', 'render-graph'];

exports.USAGE = 'usage: mireth417-desktop [--fixed-step] [--frames N] [--capture N:name.png]... [--pose-time S] ' +
    '[--pipeline forward|deferred|render-graph] [--pipeline-at N:forward|deferred|render-graph]... [--bare-loop]';

function frameNumber(text) {
    if (!/^[0-9]{1,7}$/.test(text)) return 0;
    var n = parseInt(text, 10);
    return n >= 1 && n <= MAX_FRAME ? n : 0;
}

function seconds(text) {
    if (!/^[0-9]{1,4}(\.[0-9]{1,3})?$/.test(text)) return 0;
    var s = parseFloat(text);
    return s > 0 && s <= MAX_POSE_SECONDS ? s : 0;
}

// An argument as a log line shows it: control characters would break the line, and a huge one
// would flood the log.
function shown(text) {
    var clean = text.replace(/[\x00-\x1f\x7f]/g, '?');
    return clean.length > 80 ? clean.slice(0, 80) + '...' : clean;
}

// "N:NAME" as { frame, pipeline }, or null.
function pipelineAt(text) {
    var parts = text.split(':');
    var frame = parts.length === 2 ? frameNumber(parts[0]) : 0;
    return frame && PIPELINES.indexOf(parts[1]) >= 0 ? { frame: frame, pipeline: parts[1] } : null;
}

// "N:path.png" as { frame, path }, or null.
function capture(text) {
    var colon = text.indexOf(':');
    var frame = colon > 0 ? frameNumber(text.slice(0, colon)) : 0;
    var path = colon > 0 ? text.slice(colon + 1) : '';
    return frame && /\.png$/i.test(path) ? { frame: frame, path: path } : null;
}

// The switches that take a value: what the value becomes, and what a bad one is called.
var VALUED = {
    '--capture': { read: capture, bad: 'bad capture', store: function (o, v) { o.captures.push(v); } },
    '--frames': { read: frameNumber, bad: 'bad frame count', store: function (o, v) { o.frameLimit = v; } },
    '--pose-time': { read: seconds, bad: 'bad pose time', store: function (o, v) { o.poseTime = v; } },
    '--pipeline': { read: function (t) { return PIPELINES.indexOf(t) >= 0 ? t : null; }, bad: 'bad pipeline',
        store: function (o, v) { o.pipeline = v; } },
    '--pipeline-at': { read: pipelineAt, bad: 'bad pipeline switch', store: function (o, v) { o.switches.push(v); } },
};

// argv: the process arguments, the program itself first. errors lists what was wrong, in order.
exports.parse = function (argv) {
    var options = { help: false, fixedStep: false, bareLoop: false, captures: [], frameLimit: 0, poseTime: 0, pipeline: 'forward',
                    switches: [], errors: [] };
    for (var i = 1; i < argv.length; ++i) {
        var arg = String(argv[i]);
        if (arg === '--help') {
            options.help = true;
        } else if (arg === '--fixed-step') {
            options.fixedStep = true;
        } else if (arg === '--bare-loop') {
            options.bareLoop = true;
        } else if (Object.prototype.hasOwnProperty.call(VALUED, arg)) {
            var kind = VALUED[arg];
            if (i + 1 >= argv.length) {
                options.errors.push(arg + ' needs a value');
                break;
            }
            var text = String(argv[++i]);
            var value = kind.read(text);
            if (value) kind.store(options, value);
            else options.errors.push(kind.bad + ': ' + shown(text));
        } else {
            options.errors.push('unknown option: ' + shown(arg));
        }
    }
    options.captures.sort(function (a, b) { return a.frame - b.frame; });
    // A run that ends before a capture's frame would end without the picture it was asked for.
    options.captures.forEach(function (c) {
        if (options.frameLimit > 0 && c.frame > options.frameLimit) {
            options.errors.push('capture past the last frame (' + options.frameLimit + '): ' + shown(c.frame + ':' + c.path));
        }
    });
    return options;
};
