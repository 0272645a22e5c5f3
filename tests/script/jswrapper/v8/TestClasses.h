#pragma once

#include "SeTestSupport.h"
#include "base/RefCounted.h"

// A small native API bound the way module registrars bind engine classes:
//   ns.Point(x, y)       shared holder; sum(...), echo(v), recurse(n, fn), keep(..., v),
//                        echoAfter(v, fn) (v after calling fn); accessors x and kept (what
//                        keep(..., v) or the setter was given last);
//                        protoSum(...) (sum, set on the prototype object after install);
//                        statics create(x, y) (raw holder deleted on collect), wrap() (raw, kept),
//                        big() (a BigInt of 2^53), __isJSB
//   ns.Point3(x, y)      derives from ns.Point
//   Node()               intrusive holder on a reference-counted native object
namespace se::test {

struct Point {
    Point(double px, double py) : x(px), y(py) { ++alive; }
    ~Point() { --alive; }
    double x;
    double y;
    static inline int alive = 0;
};

struct Counted : ox::RefCounted {
    Counted() { ++alive; }
    ~Counted() override { --alive; }
    static inline int alive = 0;
};

struct BindingLog {
    int finalized = 0;
    int nodeFinalized = 0;
    size_t lastArgCount = 0;
    std::string lastArgType;
    Point *lastPoint = nullptr;
    Counted *lastCounted = nullptr;
    Value kept;       // keep(..., v): a copy of v
    std::string text; // keep(..., v): the text of a string v, written over what it held
};
extern BindingLog bindingLog;
extern Point keptPoint; // owned natively, handed to script by ns.Point.wrap()

bool registerTestClasses(Object *global);
Class *pointClass();

} // namespace se::test
