// Each script module's whole surface against its table (the *.txt files beside this one, described
// in README.md): every class it registers, with its script parent and constructor forms, every
// member with its kind and order, nothing beyond the table but its commented extras, and what
// script finally sees once the later registrations have added to the classes.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "SurfaceRecorder.h"
#include "SurfaceTable.h"
#include "bindings/auto/AutoTestSupport.h"
#include "bindings/manual/ScriptEnvFixture.h"

namespace ox::test {
namespace {

using namespace surface;

std::string readFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> tableNames() {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(OX_SURFACE_TABLE_DIR)) {
        if (entry.path().extension() == ".txt" && entry.path().filename() != "CMakeLists.txt") {
            names.push_back(entry.path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::filesystem::path tablePath(const std::string &name) {
    return std::filesystem::path(OX_SURFACE_TABLE_DIR) / (name + ".txt");
}

std::string lines(const std::vector<std::string> &findings) {
    std::string out;
    for (const auto &f : findings) out += "  " + f + "\n";
    return out;
}

bool countRefused(const std::string &log) {
    return log.find("wrong number of arguments") != std::string::npos ||
           (log.find("Illegal arguments for construction") != std::string::npos &&
            log.find("Error processing arguments") == std::string::npos);
}

class ModuleSurface : public ScriptEnvTest, public ::testing::WithParamInterface<std::string> {
protected:
    void registerModules() override {
        // Every table's hand-written classes, so that any registration that makes one records it.
        std::vector<std::string> unmarked;
        for (const auto &name : tableNames()) {
            const Table table = parseTable(name + ".txt", readFile(tablePath(name)));
            for (const auto &cls : table.classes) {
                if (cls.unmarked) unmarked.push_back(cls.path);
            }
        }
        queueRecordedRegistrations(engine.get(), std::move(unmarked));
    }
    void TearDown() override {
        forgetRecording();
        ScriptEnvTest::TearDown();
    }

    // `new` with n undefined arguments: the log, and whether the object carries a native object.
    std::string construct(const std::string &path, int n, bool *native) {
        std::string args;
        for (int i = 0; i < n; ++i) args += i ? ",undefined" : "undefined";
        se::Value made;
        const std::string log = joined(logLines([&] { made = eval("new " + path + "(" + args + ")"); }));
        *native = made.isObject() && made.toObject()->getPrivateData() != nullptr;
        return log;
    }

    // The constructor forms against the table: which argument counts construct, and whether
    // script construction makes a native object at all.
    std::vector<std::string> checkConstructor(const ClassTable &cls) {
        std::vector<std::string> out;
        CtorForms forms;
        if (!parseCtor(cls.ctor, &forms)) return out; // reported by the parser
        bool native = false;
        if (forms.none) {
            construct(cls.path, 0, &native);
            if (native) out.push_back(cls.path + ": script construction makes a native object; the table has none");
            return out;
        }
        // What construction without arguments should give: a native object, unless the class
        // holds no native state.
        const auto nativeFinding = [&](bool made) -> std::string {
            if (made == !cls.stateless) return "";
            return cls.path + (made ? ": new without arguments makes a native object; the table has a stateless class"
                                    : ": new without arguments makes no native object");
        };
        if (forms.any) {
            // Arguments are ignored: none makes an object, and three are taken all the same
            // (the second object may be refused for reasons of its own, as a second manager is).
            if (countRefused(construct(cls.path, 0, &native))) {
                out.push_back(cls.path + ": new without arguments is refused; the table takes any count");
            } else if (const std::string f = nativeFinding(native); !f.empty()) {
                out.push_back(f);
            }
            if (countRefused(construct(cls.path, 3, &native))) {
                out.push_back(cls.path + ": new with 3 arguments is refused; the table takes any count");
            }
            return out;
        }
        const int most = *std::max_element(forms.counts.begin(), forms.counts.end());
        for (int n = 0; n <= most + 1; ++n) {
            const bool wanted = std::find(forms.counts.begin(), forms.counts.end(), n) != forms.counts.end();
            const std::string log = construct(cls.path, n, &native);
            if (countRefused(log) == wanted) {
                out.push_back(cls.path + ": new with " + std::to_string(n) + " arguments is " +
                              (wanted ? "refused" : "taken") + "; the table has the forms " + cls.ctor);
            } else if (n == 0 && wanted) {
                if (const std::string f = nativeFinding(native); !f.empty()) out.push_back(f);
            }
        }
        return out;
    }
};

TEST_P(ModuleSurface, MatchesItsTable) {
    const Table table = parseTable(GetParam() + ".txt", readFile(tablePath(GetParam())));
    const auto &recorded = recordedChanges();
    const auto it = recorded.find(table.place);
    ASSERT_NE(it, recorded.end()) << table.file << ": no registration \"" << table.place << "\" ran";
    std::vector<std::string> findings = compare(table, parseDiff(it->second));
    for (const auto &cls : table.classes) {
        for (auto &f : compareFinal(cls, describeNow(cls.path))) findings.push_back(std::move(f));
        if (cls.extend) continue;
        for (auto &f : checkConstructor(cls)) findings.push_back(std::move(f));
    }
    EXPECT_TRUE(findings.empty()) << table.file << ":\n" << lines(findings);
}

INSTANTIATE_TEST_SUITE_P(Tables, ModuleSurface, ::testing::ValuesIn(tableNames()),
                         [](const ::testing::TestParamInfo<std::string> &info) { return info.param; });

// The comparison on a small registration: each kind of deviation is named.
TEST(SurfaceComparison, NamesEachDeviationFromTheTable) {
    const Table table = parseTable("t.txt", R"(place register_all_t
classes ordered
class ns.A
  new 0,1
  prop x
  fn apply
  fn run
  static create
class ns.B : ns.A
  new any
  get size
  extra fn dump -- kept for the tools
class ns.Missing
  new none
)");
    ASSERT_TRUE(table.errors.empty()) << lines(table.errors);
    const PlaceDiff diff = parseDiff("C\tns.B\tnone\t1\n"
                                     "M\tns.B\tsize\tprop\tadd\n"
                                     "M\tns.B\tdump\tfn\tadd\n"
                                     "M\tns.B\tmore\tfn\tadd\n"
                                     "C\tns.A\tnone\t0\n"
                                     "M\tns.A\tx\tprop\tadd\n"
                                     "M\tns.A\trun\tfn\tadd\n"
                                     "M\tns.A\tcreate\tfn\tadd\n"
                                     "S\tns.A\tapply\tstatic\tadd\n"
                                     "S\tns.A\trun\tstatic\tadd\n"
                                     "C\tns.Other\tnone\t1\n");
    const std::vector<std::string> want{
        "ns.A: \"__isJSB\" is not a read-only, hidden, permanent true",
        "ns.A.apply: is a static function, the table has a method",
        "ns.A (static).create: is a method, the table has a static function",
        "ns.A (static).run: a static function the table does not name",
        "ns.B: script parent none, the table has ns.A",
        "ns.B.size: is a property, the table has a read-only property",
        "ns.B.more: a method the table does not name",
        "ns.Missing: missing (the table has this class)",
        "ns.Other: a class the table does not name",
        "classes in the order ns.B,ns.A; the table has ns.A,ns.B",
    };
    EXPECT_EQ(compare(table, parseDiff("")).size(), 3U); // the three classes are missing
    EXPECT_EQ(lines(compare(table, diff)), lines(want));
}

TEST(SurfaceComparison, NamesMembersOutOfOrderAndChangedLater) {
    const Table table = parseTable("t.txt", "place p\nclass ns.A\n  new 2\n  fn a\n  fn b\n  prop c\n");
    ASSERT_TRUE(table.errors.empty()) << lines(table.errors);
    const PlaceDiff diff = parseDiff("C\tns.A\tnone\t1\nM\tns.A\tb\tfn\tadd\nM\tns.A\ta\tfn\tadd\n"
                                     "M\tns.A\tc\tprop\tadd\n");
    EXPECT_EQ(lines(compare(table, diff)), lines({"ns.A: members in the order b,a,c; the table has a,b,c"}));
    EXPECT_EQ(lines(compareFinal(table.classes[0], "M\ta\tfn\nM\tc\tget\n")),
              lines({"ns.A.b: gone once every module has registered",
                     "ns.A.c: a later registration makes it a read-only property; the table has a property"}));
}

// Hand-written classes carry no marker, and a registration whose values another design gives is
// compared on its classes alone.
TEST(SurfaceComparison, HoldsHandWrittenClassesToTheirOwnRules) {
    const Table table = parseTable("t.txt", "place p\nvalues unchecked -- helpers of another design\n"
                                            "class H\n  new any stateless\n  unmarked\n  fn f\n"
                                            "class G\n  new any\n  fn g\n");
    ASSERT_TRUE(table.errors.empty()) << lines(table.errors);
    EXPECT_TRUE(table.classes[0].stateless);
    const std::string members = "M\tH\tf\tfn\tadd\nM\tG\tg\tfn\tadd\nV\tglobal.helper\tfn\tadd\n";
    EXPECT_EQ(lines(compare(table, parseDiff("C\tH\tnone\t0\nC\tG\tnone\t1\n" + members))), "");
    EXPECT_EQ(lines(compare(table, parseDiff("C\tH\tnone\t1\nC\tG\tnone\t0\n" + members))),
              lines({"H: carries \"__isJSB\"; the table has a hand-written class without it",
                     "G: \"__isJSB\" is not a read-only, hidden, permanent true"}));
}

TEST(SurfaceComparison, RefusesMalformedTables) {
    const Table table = parseTable("t.txt", "class ns.A\n  prop\n  extra fn x\n  new sometimes\n  colour red\n"
                                            "  new none stateless\n  unmarked x\nvalues unchecked\n"
                                            "namespace fn ns.f -- why\n");
    EXPECT_EQ(lines(table.errors), lines({
                                       "t.txt:2: \"KIND NAME\" inside a class expected",
                                       "t.txt:3: an extra needs its reason after \" -- \"",
                                       "t.txt:4: \"new none|any|COUNTS [stateless]\" inside a class expected",
                                       "t.txt:5: unknown line \"colour red\"",
                                       "t.txt:6: \"new none|any|COUNTS [stateless]\" inside a class expected",
                                       "t.txt:7: unmarked alone inside a class expected",
                                       "t.txt:8: \"values unchecked -- REASON\" expected",
                                       "t.txt:9: \" -- \" gives the reason of an extra or of unchecked values only",
                                       "t.txt: no \"place NAME\"",
                                       "t.txt:1: ns.A has no \"new\" line",
                                   }));
}

} // namespace
} // namespace ox::test
