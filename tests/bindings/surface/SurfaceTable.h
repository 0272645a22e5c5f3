#pragma once

#include <string>
#include <vector>

// The script surface one registration adds (its classes, their members and kinds, the values it
// sets on namespace objects) and the table file that describes it: parsing both and comparing
// them. The format of the table files is described in README.md beside them.
namespace ox::test::surface {

// A member as a table names it: kinds "prop" (getter and setter), "get" (read-only), "set"
// (write-only), "fn" (method), "value" (a data property that is no function); on the
// constructor the same kinds with the prefix "static-", a static function being "static".
struct Member {
    std::string kind;
    std::string name;
    bool extra{false};   // beyond the design: kept for the reason given
    std::string reason;
    int line{0};
};

struct ClassTable {
    std::string path;     // as script reaches it: "jsb.Mesh.IStruct"
    bool extend{false};   // a class of an earlier registration this one adds to
    bool extra{false};
    std::string reason;
    std::string parent{"none"};
    std::string ctor;     // "none", "any" or a list of argument counts "0,1,3"
    bool stateless{false}; // script construction makes objects without a native object
    bool unmarked{false};  // hand-written: the constructor carries no "__isJSB"
    bool freeOrder{false}; // the design fixes no order of the members
    std::vector<Member> members; // on the prototype
    std::vector<Member> statics; // on the constructor
    int line{0};
};

struct Table {
    std::string file;
    std::string place;           // the registration function it describes
    bool orderedClasses{false};  // the classes are registered in the table's order
    bool valuesUnchecked{false}; // the namespace values belong to another design: not compared
    std::string valuesReason;
    std::vector<ClassTable> classes;
    std::vector<Member> values;  // namespace values: name "ns.name", kind as for members
    std::vector<std::string> errors; // malformed lines
};

Table parseTable(const std::string &file, const std::string &text);

// One change a registration made, as the recorder writes it (see SurfaceRecorder.cpp).
struct Change {
    std::string name;
    std::string kind;
    std::string op; // "add", "replace" or "remove"
};

struct ClassDiff {
    std::string path;
    bool fresh{false}; // the class is new in this registration
    std::string parent;
    bool jsbFlag{true}; // "__isJSB" is a read-only, hidden, permanent true
    std::vector<Change> members;
    std::vector<Change> statics;
};

struct PlaceDiff {
    std::vector<ClassDiff> classes;
    std::vector<Change> values; // name "ns.name"
    std::vector<std::string> removedClasses;
};

PlaceDiff parseDiff(const std::string &text);

// What differs between what the registration did and what the table says, one finding a line.
std::vector<std::string> compare(const Table &table, const PlaceDiff &diff);

// A class's current members, "M name kind" and "S name kind" lines, against the members a table
// names: a later registration may replace a member with one of the same kind, not change it.
std::vector<std::string> compareFinal(const ClassTable &cls, const std::string &described);

// The argument counts a constructor form list accepts, and whether the form is well made.
struct CtorForms {
    bool none{false};
    bool any{false};
    std::vector<int> counts;
};
bool parseCtor(const std::string &spec, CtorForms *forms);

} // namespace ox::test::surface
