// The binding generator run on small declaration files as the build runs it: a sound file
// generates, and every mistake ends the run with lines naming the file, class and member.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ox::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct Outcome {
    int exitCode;
    std::string output;
};

class BindgenDeclaration : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("ox-bindgen-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Writes <stem>.toml and runs the generator on it; the output is stderr and stdout together.
    // Python starts without site packages (-S): the generator needs only the standard library.
    Outcome generate(const std::string &toml, const std::string &stem = "m") {
        const auto file = dir / (stem + ".toml");
        std::ofstream(file, std::ios::binary) << toml;
        return bindgen("'" + file.string() + "' '" + (dir / "out").string() + "'");
    }
    // The generator run with the given arguments (quoted by the caller).
    Outcome bindgen(const std::string &arguments) {
        const std::string command = std::string("'") + OX_BINDGEN_PYTHON + "' -S '" + OX_BINDGEN + "' " + arguments + " 2>&1";
        Outcome run{-1, ""};
        FILE *pipe = ::popen(command.c_str(), "r");
        if (!pipe) return run;
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
        const int status = ::pclose(pipe);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }
    std::string path(const std::string &stem = "m") const { return (dir / (stem + ".toml")).string(); }

    std::filesystem::path dir;
};

// One of each key, one key a line, so that each line can be spoiled on its own.
constexpr const char *SOUND = R"toml(module = "m"
namespace = "jsb"
includes = ["a.h"]
header_includes = ["b.h"]
parts = 2
library = "ox_lib"
manual_library = "ox_lib2"
manual_on_register = "ns::hook"

[[class]]
script = "Rec"
native = "ns::Rec"
record = true
fields = ["x", "y"]
literal = true
copy = "rect"
copy_last = true

[[class]]
script = "Obj"
native = "ns::Obj"
bound_as = "ns::ObjBase"
path = ["Outer", "Obj"]
parent = "ns::Base"
holder = "shared"
ctor_ignores_args = false

[[class.ctor]]
args = ["int32_t"]
make = "a0"
names = ["count"]

[[class.ctor]]
args = ["floats:4"]
attach = "ns::attach(s, a0)"

[[class.prop]]
name = "w"
field = "width"
get_conv = "ns::getW"
set_conv = "ns::setW"
fast_get = "ns::fastW"

[[class.prop]]
name = "label"
type = "std::string"
get = "self->label()"
set = "self->setLabel(v)"

[[class.prop]]
name = "size"
get = "self"
get_conv = "ns::getSize"
read_only = true
gives = "floats:2"

[[class.prop]]
name = "valid"
get = "self->valid()"
read_only = true

[[class.prop]]
name = "secret"
field = "secret"
write_only = true

[[class.fn]]
name = "run"
native = "runNow"
args = ["const char*", "bytes"]
ret = "int32_t"
ret_conv = "ns::retRun"

[[class.fn]]
name = "make"
static = true
ret = "ns::Rec"
returns = "copy"

[[class.fn]]
name = "list"
args = ["bytes:8"]
ret = "custom"
call = "ns::list(s.result(), self, a0)"
fast = "ns::fastList"

[[class.prop]]
name = "p"
manual_get = "ns::pGet"
manual_set = "ns::pSet"
raw = true
hold = "call"

[[class.prop]]
name = "table"
static = true
manual_value = "ns::table"

[[class.fn]]
name = "hand"
manual = "ns::hand"
hold = "custom"
)toml";

std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start = end + 1))
        lines.push_back(text.substr(start, end - start));
    return lines;
}

TEST_F(BindgenDeclaration, ASoundDeclarationGenerates) {
    const Outcome run = generate(SOUND);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "");
    for (const char *file : {"jsb_m_auto.h", "jsb_m_auto.cpp", "jsb_m_auto_1.cpp"})
        EXPECT_TRUE(std::filesystem::exists(dir / "out" / file)) << file;
}

// The build names the files a run writes before they exist (`--outputs`): they are the files the
// run writes, for a module and for its manual part.
TEST_F(BindgenDeclaration, TheFilesItNamesAreTheFilesItWrites) {
    const std::string inPlace = "module = \"m\"\nnamespace = \"jsb\"\nparts = 2\n[[class]]\nscript = \"A\"\nnative = \"ns::A\"\n"
                                "fn = [{ name = \"f\", manual = \"ns::f\", hold = \"call\" }]\n";
    const auto written = [&] {
        std::string names;
        for (const auto &entry : std::filesystem::directory_iterator(dir / "out")) names += entry.path().filename().string() + "\n";
        std::filesystem::remove_all(dir / "out");
        return names;
    };
    const auto sorted = [](std::string lines) {
        std::vector<std::string> list = linesOf(lines);
        std::sort(list.begin(), list.end());
        std::string out;
        for (const auto &l : list) out += l + "\n";
        return out;
    };
    for (const std::string &toml : {std::string(SOUND), inPlace}) {
        for (const char *mode : {"", "--manual "}) {
            if (toml == inPlace && *mode) continue; // no manual part without a manual library
            ASSERT_EQ(generate(toml).exitCode, 0);
            std::filesystem::remove_all(dir / "out");
            const Outcome names = bindgen(std::string("--outputs ") + mode + "'" + path() + "'");
            const Outcome run = bindgen(std::string(mode) + "'" + path() + "' '" + (dir / "out").string() + "'");
            ASSERT_EQ(run.exitCode, 0) << run.output;
            EXPECT_EQ(sorted(written()), sorted(names.output)) << mode << toml;
        }
    }
    EXPECT_THAT(bindgen("--manual '" + path() + "' '" + (dir / "out").string() + "'").output,
                HasSubstr("--manual: the module declares no 'manual_library'"));
}

struct Mistake {
    const char *toml; // after `module = "m"` and `namespace = "jsb"`
    const char *message;
};

TEST_F(BindgenDeclaration, MistakesAreReportedWithFileClassAndMember) {
    const Mistake mistakes[] = {
        // Mistyped keys, at every level.
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nholdr = \"shared\"",
         "class A: unknown key 'holdr' (did you mean 'holder'?)"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"f\", agrs = [\"int32_t\"] }]",
         "class A: fn 'f': unknown key 'agrs' (did you mean 'args'?)"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"f\", statc = true }]",
         "class A: fn 'f': unknown key 'statc' (did you mean 'static'?)"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nprop = [{ name = \"x\", feild = \"x\" }]",
         "class A: prop 'x': unknown key 'feild' (did you mean 'field'?)"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nholder = \"shared\"\nctor = [{ argz = [] }]",
         "class A: ctor form 0: unknown key 'argz' (did you mean 'args'?)"},
        {"includs = [\"a.h\"]", "module: unknown key 'includs' (did you mean 'includes'?)"},
        // What the reference reads: a name for each argument, a result only where nothing else gives it.
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"f\", args = [\"int32_t\"], names = [\"a\", \"b\"] }]",
         "class A: fn 'f': 'names' needs one name for each type of 'args' or 'takes'"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nholder = \"shared\"\nsignature = \"constructor(x: number)\"",
         "class A: 'signature' is for a hand-written constructor ('manual_ctor'): a generated one declares 'ctor' forms"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nmanual_ctor = \"ns::make\"\nsignature = \"A(x: number)\"",
         "class A: 'signature' must read constructor(name: type, ...), its forms separated by '; '"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nholder = \"shared\"\nctor = [{ args = [\"float\"], names = [\"x\", \"y\"] }]",
         "class A: ctor form 0: 'names' needs one name for each type of 'args' or 'takes'"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"f\", ret = \"bool\", gives = \"bool\" }]",
         "class A: fn 'f': 'gives' is for a hand-written member or a read-only getter with a 'get_conv': a generated one "
         "gives its 'ret' or 'type'"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nprop = [{ name = \"x\", get = \"self->x()\", gives = \"bool\" }]",
         "class A: prop 'x': 'gives' is for a hand-written member or a read-only getter with a 'get_conv': a generated one "
         "gives its 'ret' or 'type'"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"f\", manual = \"ns::f\", hold = \"call\", signature = \"g(x: number)\" }]",
         "class A: fn 'f': 'signature' must read f(name: type, ...): type"},
        // Names given twice.
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nprop = [{ name = \"x\", get = \"1\" }]\nfn = [{ name = \"x\" }]",
         "class A: fn 'x' is already declared as prop 'x'"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nrecord = true\nfields = [\"x\"]\nprop = [{ name = \"x\", get = \"1\" }]",
         "class A: prop 'x' is already declared as field 'x'"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nrecord = true\nfn = [{ name = \"copy\" }]",
         "class A: fn 'copy' is already declared as record method 'copy'"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\n[[class]]\nscript = \"A\"\nnative = \"ns::B\"",
         "class A: script name 'A' is already taken by class #1"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\n[[class]]\nscript = \"B\"\nnative = \"ns::A\"",
         "class B: native class ns::A is already bound by class #1"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\n[[class]]\nscript = \"B\"\nnative = \"ns::B\"\nbound_as = \"ns::A\"",
         "class B: its entry points would be named from ns::A like those of class #1"},
        // Missing keys.
        {"[[class]]\nnative = \"ns::A\"", "class #1: missing key 'script'"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"f\" }, { args = [] }]",
         "class A: fn #2: missing key 'name'"},
        // Values of the wrong shape.
        {"[class]\nscript = \"A\"\nnative = \"ns::A\"", "module: 'class' must be a list of tables"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nrecord = true\nfields = \"x\"",
         "class A: 'fields' must be a list of identifiers"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"f\", args = \"int32_t\" }]",
         "class A: fn 'f': 'args' must be a list of convertible types"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"f\", args = [\"void*\"] }]",
         "class A: fn 'f': 'args' must be a list of convertible types"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nprop = { name = \"x\", get = \"1\" }",
         "class A: 'prop' must be a list of tables"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nholder = \"raw\"", "class A: 'holder' must be one of shared, intrusive"},
        {"[[class]]\nscript = \"A B\"\nnative = \"ns::A\"", "class A B: 'script' must be an identifier"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"f\", static = \"yes\" }]",
         "class A: fn 'f': 'static' must be true or false"},
        {"parts = 0", "module: 'parts' must be a whole number from 1 to 64"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nrecord = true\ncopy = \"deep\"",
         "class A: 'copy' must be true, false or \"rect\""},
        // Keys that contradict each other.
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nprop = [{ name = \"x\", set = \"self->x = v\" }]",
         "class A: prop 'x': 'set' needs 'type'"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nprop = [{ name = \"x\", type = \"int32_t\", set = \"f(v)\", read_only = true }]",
         "class A: prop 'x': is read_only but gives 'set'"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nprop = [{ name = \"x\" }]",
         "class A: prop 'x': gives none of 'field', 'get', 'set'"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"f\", ret = \"custom\" }]",
         "class A: fn 'f': ret = \"custom\" needs 'call'"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"f\", native = \"g\", call = \"h()\" }]",
         "class A: fn 'f': gives both 'native' and 'call'"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nctor = [{ args = [] }]", "class A: a constructor needs 'holder'"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nholder = \"shared\"\nctor_ignores_args = true\nctor = [{ args = [\"int32_t\"] }]",
         "class A: gives 'ctor' forms with arguments but ignores constructor arguments"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nholder = \"shared\"\nctor = [{ make = \"x\", attach = \"y\" }]",
         "class A: ctor form 0: gives both 'make' and 'attach'"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfields = [\"x\"]", "class A: 'fields' only apply to a record"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nrecord = true\ncopy = false\ncopy_last = true",
         "class A: 'copy_last' places a copy that 'copy = false' removes"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nparent = \"ns::B\"\n[[class]]\nscript = \"B\"\nnative = \"ns::B\"",
         "class A: registered before its parent ns::B"},
        // Refusals, outputs, views and kinds say what the tests over every module check.
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"f\", args = [\"int32_t\"], refuses = [{ arg = 2, value = \"null\", mends = \"x\" }] }]",
         "class A: fn 'f': refuses argument 2, which it does not take"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"f\", args = [\"int32_t\"], refuses = [{ arg = [1, 3], value = \"null\", mends = \"x\" }] }]",
         "class A: fn 'f': refuses argument 3, which it does not take"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"f\", args = [\"int32_t\"], refuses = [{ arg = [1, 0], value = \"null\", mends = \"x\" }] }]",
         "class A: fn 'f': 'refuses' 'arg' must be the argument's place, from 1, or a list of places"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"f\", args = [\"int32_t\"], refuses = [{ arg = 1, value = \"odd\", mends = \"x\" }] }]",
         "class A: fn 'f': 'refuses' 'value' must be one or a list of null, fraction"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"f\", args = [\"int32_t\"], refuses = [{ arg = 1, value = \"null\" }] }]",
         "class A: fn 'f': 'refuses' gives the fault it mends ('mends') or that the design makes it ('design'), one of them"},
        // A refusal of numbers says which it takes.
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"f\", args = [\"int32_t\"], refuses = [{ arg = 1, value = [\"null\", \"1e9\"], mends = \"x\" }] }]",
         "class A: fn 'f': 'refuses' refuses numbers: 'limit' says which it takes"},
        {"[[refusal]]\ntype = \"ns::T\"\nvalue = \"2**32\"\nlimit = \" \"\nmends = \"x\"", "module: 'refusal' 'limit' must say what is taken"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"f\", departs = [{ mends = \"x\" }] }]",
         "class A: fn 'f': 'departs' 'does' must say what the member does"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"f\", departs = [{ does = \"x\" }] }]",
         "class A: fn 'f': 'departs' gives the fault it mends ('mends') or that the design makes it ('design'), one of them"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"f\", departs = [\"busy\"] }]",
         "class A: fn 'f': 'departs' names no departure the module declares ('busy')"},
        {"[departure]\nbusy = { does = \"x\" }",
         "module: 'departure' busy: gives the fault it mends ('mends') or that the design makes it ('design'), one of them"},
        {"[[refusal]]\ntype = \"ns::T\"\nvalue = \"null\"\nmends = \"x\"\ndesign = \"y\"",
         "module: 'refusal' gives the fault it mends ('mends') or that the design makes it ('design'), one of them"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"f\", args = [\"int32_t\"], outputs = [3] }]",
         "class A: fn 'f': output 3 is an argument it does not take"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"f\", args = [\"int32_t\"], takes = [\"int32_t\"] }]",
         "class A: fn 'f': 'takes' is for a hand-written member"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"f\", returns = \"view\" }]",
         "class A: fn 'f': 'returns' needs a record or math value as result"},
        {"[kinds]\n\"ns::T\" = \"shape\"", "module: 'kinds' must be a table of type = kind"},
        // Integer kinds and copied fields name what the class has.
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nrecord = true\nfields = [\"x\"]\nintegers = { y = \"uint32\" }",
         "class A: 'integers' names fields it does not list: y"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nrecord = true\nfields = [\"x\"]\nintegers = { x = \"word\" }",
         "class A: 'integers' must be a table of field = integer kind"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nrecord = true\nfields = [\"x\"]\ncopies = [\"y\"]",
         "class A: 'copies' names fields it does not list: y"},
        // A field's refusals are declared as a member's, naming a field the record lists.
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nrecord = true\nfields = [\"x\"]\n"
         "field_refuses = [{ field = \"y\", value = \"made-up\", mends = \"m\" }]",
         "class A: 'field_refuses' names fields it does not list: y"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nrecord = true\nfields = [\"x\"]\n"
         "field_refuses = [{ field = \"x\", value = \"negative\", mends = \"m\" }]",
         "class A: 'field_refuses' refuses numbers: 'limit' says which it takes"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nrecord = true\nfields = [\"x\"]\n"
         "field_refuses = [{ field = \"x\", value = \"made-up\" }]",
         "class A: 'field_refuses' gives the fault it mends ('mends') or that the design makes it ('design'), one of them"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nrecord = true\nfields = [\"x\"]\n"
         "field_refuses = [{ arg = 1, value = \"made-up\", mends = \"m\" }]",
         "class A: 'field_refuses' knows only design, field, limit, mends, value, when (not arg)"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfield_refuses = []", "class A: 'field_refuses' only apply to a record"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nprop = [{ name = \"p\", field = \"p\", integer = \"uint32\", get_conv = \"f\" }]",
         "class A: prop 'p': 'integer' reads the value itself: leave 'get_conv' and 'returns' out"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nprop = [{ name = \"p\", type = \"int32_t\", set = \"f(v)\", integer = \"int32\" }]",
         "class A: prop 'p': 'integer' is the kind a getter reads back: it has no getter"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nprop = [{ name = \"p\", get = \"g()\", read_only = true, stores = \"x\" }]",
         "class A: prop 'p': 'stores' says what a setter stores: it has no setter"},
        // Plain objects' members are hand-written functions.
        {"[[object]]\nname = \"o\"\nscript = \"jsb\"\nfn = [{ name = \"f\", args = [\"int32_t\"] }]",
         "object o: fn 'f': a plain object's members are hand-written ('manual', 'manual_get', 'manual_set')"},
        {"[[object]]\nname = \"o\"\nscript = \"jsb\"\nfn = [{ name = \"f\", manual = \"ns::f\" }]",
         "object o: fn 'f': is hand-written: declare its 'hold'"},
        {"[[object]]\nname = \"o\"\nscript = \"jsb\"\n[[object]]\nname = \"o\"\nscript = \"sys\"", "object o: declared twice"},
        // A member group that is not declared.
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ group = \"setter\" }]",
         "class A: fn group 'setter' is not declared under 'groups'"},
        {"groups = { setter = 3 }", "module: 'groups' must be a table of group name = list of member tables"},
        // Every member handing native code objects says what keeps them alive, whatever its name.
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nprop = [{ name = \"b\", type = \"ns::B*\", set = \"self->b = v\" }]",
         "class A: prop 'b': is given objects but declares no 'hold' (ref, script, cleared, call, custom, engine;"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"setB\", args = [\"int32_t\", \"ns::B*\"] }]",
         "class A: fn 'setB': is given objects but declares no 'hold'"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"bindB\", args = [\"uint32_t\", \"ns::B*\"] }]",
         "class A: fn 'bindB': is given objects but declares no 'hold'"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"attachToScene\", args = [\"ns::S*\"] }]",
         "class A: fn 'attachToScene': is given objects but declares no 'hold'"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"syncAll\", args = [\"ox::bindgen::List<ns::B*>\"] }]",
         "class A: fn 'syncAll': is given objects but declares no 'hold'"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"syncSome\", args = [\"ox::bindgen::ListWithNulls<ns::B*>\"] }]",
         "class A: fn 'syncSome': is given objects but declares no 'hold'"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"replace\", args = [\"ns::Present<ns::B>\"] }]",
         "class A: fn 'replace': is given objects but declares no 'hold'"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nholder = \"shared\"\nctor = [{ args = [] }, { args = [\"ns::B*\"] }]",
         "class A: ctor form 1: is given objects but declares no 'hold'"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"setB\", args = [\"ns::B*\"], hold = \"maybe\" }]",
         "class A: fn 'setB': 'hold' must be one of ref, script, cleared, call, custom, engine"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"setName\", args = [\"std::string\"], hold = \"script\" }]",
         "class A: fn 'setName': 'hold' is only for a member given objects"},
        // Hand-written methods and setters say it too: the declaration cannot see what they take.
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"f\", manual = \"ns::f\" }]",
         "class A: fn 'f': is hand-written: declare its 'hold'"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nprop = [{ name = \"x\", manual_get = \"ns::g\", hold = \"call\" }]",
         "class A: prop 'x': 'hold' is for a hand-written method or setter"},
        // A script hold keeps script objects only: not an object its native owner ends.
        {"[[class]]\nscript = \"W\"\nnative = \"ns::W\"\nowner = \"the root\"\n[[class]]\nscript = \"A\"\nnative = \"ns::A\"\n"
         "fn = [{ name = \"addWindow\", args = [\"ns::W*\"], hold = \"script\" }]",
         "class A: fn 'addWindow': hold = \"script\" keeps script objects, but ns::W objects belong to the root"},
        {"[[class]]\nscript = \"P\"\nnative = \"ns::P\"\nowner = \"a pool\"\n[[class]]\nscript = \"Q\"\nnative = \"ns::Q\"\nparent = \"ns::P\"\n"
         "[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nprop = [{ name = \"q\", type = \"ns::Q*\", set = \"self->q = v\", hold = \"script\" }]",
         "class A: prop 'q': hold = \"script\" keeps script objects, but ns::Q objects belong to a pool"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"activate\", args = [\"ns::B*\"], hold = \"engine\" }]",
         "class A: fn 'activate': hold = \"engine\" is for objects that live as long as the engine"},
        // Hand-written members name their function and nothing that would generate one.
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"f\", manual = \"ns::f\", args = [\"int32_t\"] }]",
         "class A: fn 'f': is hand-written ('manual') but gives 'args'"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nprop = [{ name = \"x\", manual_get = \"ns::g\", field = \"x\" }]",
         "class A: prop 'x': is hand-written (manual_get) but gives 'field'"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"f\", manual = \"f()\" }]",
         "class A: fn 'f': 'manual' must be a C++ name such as ns::Class"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"f\", manual = \"ns::f\" }, { name = \"f\", args = [\"int32_t\"] }]",
         "class A: fn 'f' is hand-written and has no other declaration"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nprop = [{ name = \"x\", static = true, get = \"1\" }]",
         "class A: prop 'x': a static property must be hand-written"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nprop = [{ name = \"x\", manual_value = \"ns::v\" }]",
         "class A: prop 'x': 'manual_value' is for a static property"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"f\", raw = true }]", "class A: fn 'f': 'raw' needs 'manual'"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nprop = [{ name = \"x\", type = \"int32_t\", set = \"f(v)\", fast_get = \"ns::g\" }]",
         "class A: prop 'x': 'fast_get' needs a generated getter"},
        // A manual registrar runs after the module's: its members come after the generated ones.
        {"manual_library = \"ox_up\"\n[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"f\", manual = \"ns::f\" }, { name = \"g\" }]",
         "class A: fn 'g' is generated but declared after the hand-written 'f'"},
        {"[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"f\", manual = \"ns::f\", in_place = true }]",
         "class A: fn 'f': 'in_place' is for a module with 'manual_library'"},
        {"manual_on_register = \"ns::hook\"", "module: 'manual_on_register' needs 'manual_library'"},
        {"library = \"ox_lib\"\nmanual_library = \"ox_lib\"", "module: 'manual_library' is the module's own library ox_lib"},
        // Not TOML at all.
        {"[[class]\nscript = ", "Expected ']]' at the end of an array declaration (at line 3, column 8)"},
    };
    for (const auto &m : mistakes) {
        const Outcome run = generate(std::string("module = \"m\"\nnamespace = \"jsb\"\n") + m.toml);
        EXPECT_EQ(run.exitCode, 1) << m.toml;
        EXPECT_THAT(run.output, HasSubstr("bindgen: " + path() + ": " + m.message)) << m.toml;
        EXPECT_THAT(run.output, Not(HasSubstr("Traceback"))) << m.toml;
    }
}

// A group's members appear in every class naming it, where it names it; its mistakes are reported
// per class.
TEST_F(BindgenDeclaration, MemberGroupsStandForTheirMembers) {
    const char *groups = "module = \"m\"\nnamespace = \"jsb\"\n[groups]\n"
                         "g = [{ name = \"f\", args = [\"float\"] }, { name = \"h\" }]\n";
    const Outcome run = generate(std::string(groups) +
                                 "[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ name = \"a\" }, { group = \"g\" }]\n"
                                 "[[class]]\nscript = \"B\"\nnative = \"ns::B\"\nfn = [{ group = \"g\" }, { name = \"b\" }]\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::ifstream in(dir / "out" / "jsb_m_auto.cpp");
    const std::string code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char *entry : {"cls->defineFunction(\"a\", SE_ENTRY(js_ns_A_a));\n    cls->defineFunction(\"f\", SE_ENTRY(js_ns_A_f));\n"
                              "    cls->defineFunction(\"h\", SE_ENTRY(js_ns_A_h));",
                              "cls->defineFunction(\"f\", SE_ENTRY(js_ns_B_f));\n    cls->defineFunction(\"h\", SE_ENTRY(js_ns_B_h));\n"
                              "    cls->defineFunction(\"b\", SE_ENTRY(js_ns_B_b));"})
        EXPECT_THAT(code, HasSubstr(entry));
    const Outcome bad = generate(std::string(groups) + "[[class]]\nscript = \"A\"\nnative = \"ns::A\"\nfn = [{ group = \"g\" }, { name = \"f\", args = [\"float\"] }]\n"
                                 "prop = [{ name = \"h\", get = \"1\" }]\n");
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_THAT(bad.output, HasSubstr("class A: fn 'h' is already declared as prop 'h'"));
}

// Static members hand native code nothing to keep and declare no hold; members that only read what
// they are given say so ('call'); a member keeping what it was given in its receiver (its native
// object's store, else its script object) keeps every object converted for it.
TEST_F(BindgenDeclaration, HoldsAreDeclaredWhereObjectsAreStored) {
    const Outcome run = generate("module = \"m\"\nnamespace = \"jsb\"\n[[class]]\nscript = \"A\"\nnative = \"ns::A\"\n"
                                 "holder = \"intrusive\"\nctor = [{ args = [\"ns::B*\"], hold = \"ref\" }]\n"
                                 "prop = [{ name = \"b\", type = \"ns::B*\", get = \"self->b\", set = \"self->b = v\", hold = \"script\" }]\n"
                                 "fn = [{ name = \"getB\", args = [\"ns::B*\"], hold = \"call\" }, { name = \"setB\", static = true, args = [\"ns::B*\"] },\n"
                                 "  { name = \"findB\", args = [\"ox::bindgen::List<ns::B*>\"], hold = \"call\" },\n"
                                 "  { name = \"addB\", args = [\"ns::B*\"], hold = \"script\" }, { name = \"setC\", args = [\"ns::B*\"], hold = \"call\" }]\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::ifstream in(dir / "out" / "jsb_m_auto.cpp");
    const std::string code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_THAT(code, HasSubstr("self->b = v;\n    ox::bindgen::keepConverted(converted, s, self, \"__held_b\", false);"));
    EXPECT_THAT(code, HasSubstr("self->addB(a0);\n    ox::bindgen::keepConverted(converted, s, self, \"__held_addB\", true);"));
    EXPECT_THAT(code, Not(HasSubstr("__held_setC")));
    EXPECT_THAT(code, Not(HasSubstr("__held_ctor")));
}

// A class naming a command list takes the arguments of a method declared without them from it:
// each in its type, qualified with the class's namespace, held when one names an object; a
// command with list arguments, a list or header that is not there, are refused by name. The build
// regenerates the module when the header changes (`--inputs`). A declared refusal of null is made
// by the generated body, before the call.
TEST_F(BindgenDeclaration, MethodsTakeTheArgumentsOfTheCommandTheyName) {
    std::ofstream(dir / "Commands.h") << "#pragma once\n// A list.\n#define LIST(CMD) \\\n"
                                         "    CMD(end, End, QUEUED) \\\n"
                                         "    CMD(bind, Bind, QUEUED, (OBJECT, Thing *, thing), (VALUE, const Rect &, area)) \\\n"
                                         "    /* a comment */ CMD(setWidth, SetWidth, QUEUED, (VALUE, float, width)) \\\n"
                                         "    CMD(copy, Copy, QUEUED, (ARRAY, const Rect *, rects, count), (VALUE, uint32_t, count))\n"
                                         "#define OTHER 1\n";
    const std::string head = "module = \"m\"\nnamespace = \"jsb\"\n[[class]]\nscript = \"A\"\nnative = \"ns::A\"\n";
    const std::string list = "commands = { header = \"Commands.h\", list = \"LIST\" }\n";
    const Outcome run = generate(head + list +
                                 "fn = [{ name = \"end\" }, { name = \"bind\" }, { name = \"width\", native = \"setWidth\" },\n"
                                 "  { name = \"bind\", args = [\"ns::Thing*\"], hold = \"ref\", refuses = [{ arg = 1, value = \"null\", mends = \"m\" }] },\n"
                                 "  { name = \"copy\", args = [] }]\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::ifstream in(dir / "out" / "jsb_m_auto.cpp");
    const std::string code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_THAT(code, HasSubstr("self->end();"));
    EXPECT_THAT(code, HasSubstr("ns::Thing* a0"));
    EXPECT_THAT(code, HasSubstr("ns::Rect a1"));
    EXPECT_THAT(code, HasSubstr("self->bind(a0, a1);"));
    EXPECT_THAT(code, HasSubstr("self->setWidth(a0);"));
    EXPECT_THAT(code, HasSubstr("if (!a0) {\n            ox::bindgen::conversionFailed(__FILE__, __LINE__, "
                                "\"js_ns_A_bind__SWIG_1\");\n            break;\n        }\n        self->bind(a0);"));
    EXPECT_EQ(bindgen("--inputs '" + path() + "'").output, (dir / "Commands.h").string() + "\n");

    const Mistake mistakes[] = {
        {"fn = [{ name = \"copy\" }]\n", "Commands.h: class A: fn 'copy': command 'copy' takes lists (ARRAY): declare its script forms with 'args'"},
        {"fn = [{ name = \"bind\", hold = \"call\" }]\n", nullptr},
    };
    for (const Mistake &m : mistakes) {
        const Outcome bad = generate(head + list + m.toml);
        if (!m.message) {
            EXPECT_EQ(bad.exitCode, 0) << bad.output; // a hold given is kept
            continue;
        }
        EXPECT_EQ(bad.exitCode, 1) << m.toml;
        EXPECT_THAT(bad.output, HasSubstr(path() + ": " + m.message));
    }
    const Outcome noList = generate(head + "commands = { header = \"Commands.h\", list = \"NONE\" }\nfn = [{ name = \"end\" }]\n");
    EXPECT_EQ(noList.exitCode, 1);
    EXPECT_THAT(noList.output, HasSubstr("Commands.h: no list 'NONE'"));
    const Outcome noHeader = generate(head + "commands = { header = \"Missing.h\", list = \"LIST\" }\n");
    EXPECT_EQ(noHeader.exitCode, 1);
    EXPECT_THAT(noHeader.output, HasSubstr("command list header 'Missing.h' is not in a folder above the declaration"));
    const Outcome badKey = generate(head + "commands = \"Commands.h\"\n");
    EXPECT_EQ(badKey.exitCode, 1);
    EXPECT_THAT(badKey.output, HasSubstr("class A: 'commands' must be { header ="));
}

TEST_F(BindgenDeclaration, TheModuleNameIsTheFileName) {
    const Outcome run = generate("module = \"gfx\"\nnamespace = \"gfx\"\n", "graphics");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.output, HasSubstr(path("graphics") + ": module: 'module' is 'gfx' but the file is named graphics.toml"));
    // The name ends C++ names, so it may begin with a digit but holds nothing a name cannot.
    const Outcome dashed = generate("module = \"a-b\"\nnamespace = \"n\"\n", "a-b");
    EXPECT_EQ(dashed.exitCode, 1);
    EXPECT_THAT(dashed.output, HasSubstr(path("a-b") + ": module: 'module' must be letters, digits and underscores"));
}

TEST_F(BindgenDeclaration, AFileThatIsNotTextIsRefused) {
    const Outcome run = generate("module = \"m\"\nnamespace = \"\xff\xfe\"\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.output, HasSubstr("bindgen: " + path() + ": "));
    EXPECT_THAT(run.output, Not(HasSubstr("Traceback")));
}

// Every key of the sound declaration given a value of another kind: refused by name, never a
// traceback, and nothing generated.
TEST_F(BindgenDeclaration, EveryKeyRefusesAValueOfAnotherKind) {
    const std::vector<std::string> lines = linesOf(SOUND);
    for (size_t i = 0; i < lines.size(); ++i) {
        const size_t eq = lines[i].find(" = ");
        if (eq == std::string::npos) continue;
        const std::string key = lines[i].substr(0, eq), value = lines[i].substr(eq + 3);
        // A string becomes a number; anything else a string.
        const std::string spoiled = key + " = " + (value[0] == '"' ? "7" : "\"yes\"");
        std::string toml;
        for (size_t j = 0; j < lines.size(); ++j) toml += (j == i ? spoiled : lines[j]) + "\n";
        std::filesystem::remove_all(dir / "out");
        const Outcome run = generate(toml);
        EXPECT_EQ(run.exitCode, 1) << spoiled;
        EXPECT_THAT(run.output, HasSubstr("'" + key + "'")) << spoiled;
        EXPECT_THAT(run.output, Not(HasSubstr("Traceback"))) << spoiled;
        EXPECT_FALSE(std::filesystem::exists(dir / "out")) << spoiled;
    }
}

} // namespace
} // namespace ox::test
