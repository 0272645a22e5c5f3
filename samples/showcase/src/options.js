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
// A malformed value is reported and left out, so a typo never turns into a hang or a bad write.
'use strict';

var MAX_FRAME = 1000000;
var MAX_POSE_SECONDS = 3600;
var PIPELINES = ['forward', 'deferred', 'render-graph'];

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

// "N:NAME" as { frame, pipeline }, or null.
function pipelineAt(text) {
    var parts = String(text).split(':');
    var frame = parts.length === 2 ? frameNumber(parts[0]) : 0;
    return frame && PIPELINES.indexOf(parts[1]) >= 0 ? { frame: frame, pipeline: parts[1] } : null;
}

exports.parse = function (argv) {
    var options = { fixedStep: false, bareLoop: false, captures: [], frameLimit: 0, poseTime: 0, pipeline: 'forward',
                    switches: [], errors: [] };
    for (var i = 0; i < argv.length; ++i) {
        var arg = String(argv[i]);
        var next = i + 1 < argv.length ? String(argv[i + 1]) : undefined;
        if (arg === '--fixed-step') {
            options.fixedStep = true;
        } else if (arg === '--bare-loop') {
            options.bareLoop = true;
        } else if (arg === '--pipeline') {
            ++i;
            if (PIPELINES.indexOf(next) >= 0) options.pipeline = next;
            else options.errors.push('bad pipeline: ' + next);
        } else if (arg === '--pipeline-at') {
            ++i;
            var at = pipelineAt(next);
            if (at) options.switches.push(at);
            else options.errors.push('bad pipeline switch: ' + next);
        } else if (arg === '--capture' || arg === '--frames' || arg === '--pose-time') {
            ++i;
            if (next === undefined) { options.errors.push(arg + ' needs a value'); continue; }
            if (arg === '--pose-time') {
                options.poseTime = seconds(next);
                if (!options.poseTime) options.errors.push('bad pose time: ' + next);
                continue;
            }
            if (arg === '--frames') {
                options.frameLimit = frameNumber(next);
                if (!options.frameLimit) options.errors.push('bad frame count: ' + next);
                continue;
            }
            var colon = next.indexOf(':');
            var frame = colon > 0 ? frameNumber(next.slice(0, colon)) : 0;
            var path = colon > 0 ? next.slice(colon + 1) : '';
            if (!frame || !/\.png$/i.test(path)) { options.errors.push('bad capture: ' + next); continue; }
            options.captures.push({ frame: frame, path: path });
        }
    }
    options.captures.sort(function (a, b) { return a.frame - b.frame; });
    return options;
};
