#pragma once

#include <map>
#include <string>
#include <vector>

namespace se {
class ScriptEngine;
}

namespace ox::test::surface {

// Queues every registration of the start-up list on the engine (with the cleanup hooks the list
// needs), each wrapped so that the script surface it adds is recorded: what the registration
// named by its function ("register_all_assets") added, replaced or removed, as the lines
// parseDiff reads. `unmarked` names the classes (by script path) that carry no "__isJSB", so that
// they are recorded as classes rather than as plain values.
void queueRecordedRegistrations(se::ScriptEngine *engine, std::vector<std::string> unmarked);

// What each registration of the last start changed, by registration name.
const std::map<std::string, std::string> &recordedChanges();

// The members a class (by its script path) has now, "M name kind" and "S name kind" lines.
std::string describeNow(const std::string &path);

// Forgets the recorded changes and the script helpers (before the engine goes).
void forgetRecording();

} // namespace ox::test::surface
