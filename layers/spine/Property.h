#pragma once

// A plain field with a getter and a setter of the names script and the readers use.
#define SPINE_PROPERTY(Type, Getter, Setter, field)                                                     \
    Type Getter() const { return field; }                                                              \
    void Setter(Type value) { field = value; }
