#pragma once

namespace se {
class Object;
}

// The audio engine's PCM access for script: the decoded format of a file and the samples of one
// channel; defined on the constructor the generated audio module keeps, so it registers after it.
bool register_all_audio_manual(se::Object *global); // NOLINT(readability-identifier-naming)
