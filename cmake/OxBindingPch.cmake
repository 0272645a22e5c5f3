# The script-engine wrapper and V8's headers as a precompiled header, built once and shared by
# every library whose translation units are mostly generated binding modules, each of which would
# otherwise parse them on its own. The binding runtime stays out: its templates find the
# conversions that a module's own headers declare only when those come first.
include_guard(GLOBAL)

# ox_binding_pch(<target>): the first target named builds the header; the others reuse it.
function(ox_binding_pch target)
  get_property(owner GLOBAL PROPERTY OX_BINDING_PCH_OWNER)
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${target} PRIVATE
      "${PROJECT_SOURCE_DIR}/src/script/jswrapper/v8/Class.h"
      "${PROJECT_SOURCE_DIR}/src/script/jswrapper/v8/HandleObject.h"
      "${PROJECT_SOURCE_DIR}/src/script/jswrapper/v8/JSBClassType.h"
      "${PROJECT_SOURCE_DIR}/src/script/jswrapper/v8/Object.h"
      "${PROJECT_SOURCE_DIR}/src/script/jswrapper/v8/PrivateObject.h"
      "${PROJECT_SOURCE_DIR}/src/script/jswrapper/v8/ScriptEngine.h"
      "${PROJECT_SOURCE_DIR}/src/script/jswrapper/v8/State.h"
      "${PROJECT_SOURCE_DIR}/src/script/jswrapper/v8/Value.h"
      "${PROJECT_SOURCE_DIR}/src/script/jswrapper/v8/Wrappers.h")
    set_property(GLOBAL PROPERTY OX_BINDING_PCH_OWNER ${target})
    # The header is compiled with the absolute paths of this tree inside it, so it and the owner's
    # objects are cached for this tree only: another work tree handed this one's header would
    # include both trees' copies of the wrapper.
    if(CCACHE_PROGRAM)
      set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER
        env CCACHE_SLOPPINESS=pch_defines,time_macros "${CCACHE_PROGRAM}")
    endif()
  endif()
endfunction()
