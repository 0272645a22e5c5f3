#pragma once

namespace se {
class Object;
}

// "readTextFile", "readJsonFile", "readDataFile" and "listFilesRecursively" on the prototype
// of the script class of the file utilities. The reads run on gIOThreadPool and answer
// (error, result) on the engine thread in a later frame.
void jsb_define_file_utils_async(se::Object *fileUtilsProto); // NOLINT(readability-identifier-naming)
