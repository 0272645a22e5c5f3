#pragma once

namespace se {
class Object;
}

// Adds file-task creation and the success and error setters to the script Downloader.
bool register_all_network_manual(se::Object *global); // NOLINT(readability-identifier-naming)
