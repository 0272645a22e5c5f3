#pragma once

// Everything a binding needs of the script layer.
#include "bindings/jswrapper/v8/AutoHandleScope.h"
#include "bindings/jswrapper/v8/Class.h"
#include "bindings/jswrapper/v8/HandleObject.h"
#include "bindings/jswrapper/v8/LogWithTag.h"
#include "bindings/jswrapper/v8/NativePtrToObjectMap.h"
#include "bindings/jswrapper/v8/Object.h"
#include "bindings/jswrapper/v8/PrivateObject.h"
#include "bindings/jswrapper/v8/ScriptEngine.h"
#include "bindings/jswrapper/v8/State.h"
#include "bindings/jswrapper/v8/Value.h"
#include "bindings/jswrapper/v8/Wrappers.h"
