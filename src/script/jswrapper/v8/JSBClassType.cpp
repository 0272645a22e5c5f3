#include "script/jswrapper/v8/JSBClassType.h"

JSBClassType::Map JSBClassType::jsbClassTypeMap;
