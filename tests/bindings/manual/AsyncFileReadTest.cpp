// Asynchronous file reads on the worker pool, answered on the engine thread; file listing.
#include <gmock/gmock.h>

#include "ScriptEnvFixture.h"
#include "bindings/manual/internal/ScriptCodecs.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;

class AsyncFileRead : public ScriptEnvTest {
protected:
    void SetUp() override {
        ScriptEnvTest::SetUp();
        // The script object of the file utilities, as the core module hands it out.
        eval("var fsu = jsb.FileUtils.getInstance();");
        eval("var answers = []; function answer(tag) { return function (err, res) { answers.push([tag, err, res]); }; }");
    }
    bool waitForAnswers(int n) {
        return pumpUntil([&] { return number("answers.length") >= n; });
    }
};

TEST_F(AsyncFileRead, ReadsAnswerLaterOnTheEngineThread) {
    write("t.txt", "some text");
    write("j.json", "[1,2]");
    write("bad.json", "{nope");
    write("d.bin", std::string("\0\1\2", 3));
    eval("var p = '" + dir.string() + "/';"
         "fsu.readTextFile(p + 't.txt', answer('text'));"
         "fsu.readJsonFile(p + 'j.json', answer('json'));"
         "fsu.readJsonFile(p + 'bad.json', answer('badjson'));"
         "fsu.readDataFile(p + 'd.bin', answer('data'));"
         "fsu.readTextFile(p + 'missing.txt', answer('missing'));");
    // Nothing answers inside the call.
    EXPECT_EQ(number("answers.length"), 0);
    ASSERT_TRUE(waitForAnswers(5));
    eval("var byTag = {}; answers.forEach(function (a) { byTag[a[0]] = a; });");
    EXPECT_EQ(text("JSON.stringify(byTag.text)"), "[\"text\",null,\"some text\"]");
    EXPECT_EQ(text("JSON.stringify(byTag.json)"), "[\"json\",null,[1,2]]");
    EXPECT_EQ(text("JSON.stringify(byTag.badjson)"), "[\"badjson\",\"Parse json failed!\",null]");
    EXPECT_EQ(text("Array.from(new Uint8Array(byTag.data[2])).join() + (byTag.data[1] === null)"), "0,1,2true");
    EXPECT_EQ(text("JSON.stringify(byTag.missing)"), "[\"missing\",\"readFile failed!\",null]");
}

TEST_F(AsyncFileRead, ArgumentErrorsAndEmptyPath) {
    eval("fsu.readTextFile('', answer('empty'));");
    EXPECT_EQ(text("JSON.stringify(answers)"), "[[\"empty\",\"Path is empty\",null]]");
    const auto lines = logLines([&] { eval("fsu.readTextFile('x')"); });
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines[0], HasSubstr("wrong number of arguments: 1, was expecting 2"));
    app->engine->scheduler->runFunctionsToBePerformedInOrvixThread();
    EXPECT_EQ(number("answers.length"), 1);
}

TEST_F(AsyncFileRead, AnswerForATornDownVMIsDropped) {
    // Work posted for a virtual machine runs only while that machine is the current one.
    int oldRuns = 0;
    int newRuns = 0;
    ASSERT_TRUE(jsb_internal::postToEngineThread(jsb_internal::currentVMId(), [&] { ++oldRuns; }));
    write("t.txt", "late");
    eval("fsu.readTextFile('" + path("t.txt") + "', answer('late'));");
    // The VM is replaced with the read queued, running or done: whichever, no answer reaches the new one.
    engine->cleanup();
    start();
    ASSERT_TRUE(jsb_internal::postToEngineThread(jsb_internal::currentVMId(), [&] { ++newRuns; }));
    eval("var answers = [];");
    app->engine->scheduler->runFunctionsToBePerformedInOrvixThread();
    EXPECT_EQ(oldRuns, 0);
    EXPECT_EQ(newRuns, 1);
    EXPECT_EQ(number("answers.length"), 0);
}

TEST_F(AsyncFileRead, ListsFilesRecursivelyIntoTheGivenArray) {
    write("tree/a.txt", "a");
    write("tree/sub/b.txt", "b");
    write("tree/sub/deeper/c.txt", "c");
    eval("var list = [0,1,2,3,4,5,6,7,8,9]; fsu.listFilesRecursively('" + path("tree") + "', list);");
    std::vector<std::string> expected;
    FileUtils::getInstance()->listFilesRecursively(path("tree"), &expected);
    ASSERT_GE(expected.size(), 3U);
    ASSERT_LT(expected.size(), 10U);
    std::string joined;
    for (const auto &f : expected) joined += (joined.empty() ? "" : "|") + f;
    EXPECT_EQ(text("list.join('|')"), joined);
    const auto lines = logLines([&] { eval("fsu.listFilesRecursively('" + path("tree") + "', {})"); });
    std::string all;
    for (const auto &l : lines) all += l;
    EXPECT_THAT(all, HasSubstr("2nd argument should be an Array"));
}

} // namespace
} // namespace ox::test
