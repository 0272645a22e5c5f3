#include "bindings/jswrapper/v8/JSBClassType.h"

JSBClassType::Map JSBClassType::jsbClassTypeMap;
