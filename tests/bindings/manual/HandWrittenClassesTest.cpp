// The classes written wholly by hand, declared member by member like the generated ones: script
// sees each with the members, order and kinds it always had (functions, accessors with or without
// a setter, statics), without "__isJSB", and gets its objects from the hand-written constructors.
#include <gtest/gtest.h>

#include "ScriptEnvFixture.h"

namespace ox::test {
namespace {

class HandWrittenClasses : public ScriptEnvTest {};

struct ClassSurface {
    const char *cls;    // the constructor, as a script expression
    const char *proto;  // own members of the prototype: name=kind (fn, get, prop)
    const char *statics; // own members of the constructor beyond length, name and prototype
};

constexpr ClassSurface CLASSES[] = {
    {"jsb.WebSocket",
     "send=fn,close=fn,readyState=get,bufferedAmount=get,extensions=get,CONNECTING=get,CLOSING=get,OPEN=get,CLOSED=get",
     "CONNECTING=get,CLOSING=get,OPEN=get,CLOSED=get"},
    {"jsb.XMLHttpRequest",
     "open=fn,abort=fn,send=fn,setRequestHeader=fn,getAllResponseHeaders=fn,getResponseHeader=fn,overrideMimeType=fn"
     ",__mimeType=get,readyState=get,status=get,statusText=get,responseText=get,responseXML=get,response=get"
     ",timeout=prop,responseType=prop,withCredentials=get",
     ""},
    {"jsb.SocketIO", "tag=prop,send=fn,emit=fn,disconnect=fn,on=fn", "connect=fn,close=fn"},
    {"TextEncoder", "encode=fn", ""},
    {"TextDecoder", "decode=fn", ""},
    {"JavaScriptObjCBridge", "callStaticMethod=fn", ""},
    {"ScriptNativeBridge", "sendToNative=fn,onNative=prop", ""},
};

constexpr const char *MEMBERS = R"((o, skip) => Object.getOwnPropertyNames(o).filter(n => !skip.includes(n)).map(n => {
  const d = Object.getOwnPropertyDescriptor(o, n);
  return n + '=' + (typeof d.value === 'function' ? 'fn' : d.set ? 'prop' : d.get ? 'get' : 'value');
}).join())";

TEST_F(HandWrittenClasses, KeepTheirMembersInTheirOrder) {
    for (const auto &c : CLASSES) {
        const std::string cls = c.cls;
        EXPECT_EQ(text("(" + std::string(MEMBERS) + ")(" + cls + ".prototype, ['constructor'])"), c.proto) << cls;
        EXPECT_EQ(text("(" + std::string(MEMBERS) + ")(" + cls + ", ['length', 'name', 'arguments', 'caller', 'prototype'])"),
                  c.statics)
            << cls;
    }
}

TEST_F(HandWrittenClasses, ConstructorsAreTheHandWrittenOnes) {
    EXPECT_EQ(text("new TextDecoder('UTF-16').encoding + ',' + new TextEncoder().encode('ab').length"), "utf-16le,2");
    EXPECT_EQ(text("typeof new jsb.XMLHttpRequest().open + ',' + new jsb.XMLHttpRequest().readyState"), "function,0");
    EXPECT_EQ(text("new ScriptNativeBridge() instanceof ScriptNativeBridge"), "true");
}

} // namespace
} // namespace ox::test
