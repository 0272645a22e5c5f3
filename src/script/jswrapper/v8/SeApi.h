#pragma once

// Everything a binding needs of the script layer.
#include "script/jswrapper/v8/AutoHandleScope.h"
#include "script/jswrapper/v8/Class.h"
#include "script/jswrapper/v8/HandleObject.h"
#include "script/jswrapper/v8/LogWithTag.h"
#include "script/jswrapper/v8/NativePtrToObjectMap.h"
#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/PrivateObject.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "script/jswrapper/v8/State.h"
#include "script/jswrapper/v8/Value.h"
#include "script/jswrapper/v8/Wrappers.h"
