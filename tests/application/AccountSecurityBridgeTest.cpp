#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <map>
#include <utility>

#include "application/AccountSecurityBridge.h"
#include "application/ApplicationManager.h"
#include "application/internal/AccountSecurityCodec.h"
#include "layers/security/RsaFixture.h"
#include "platform/JsbBridge.h"
#include "support/CaptureStdout.h"
#include "support/StubApplication.h"

namespace ox {
namespace {

using layers::SecretStatus::ITEM_NOT_FOUND;
using layers::SecretStatus::OK;

// In-memory store that records calls and can be told to fail.
class FakeStore : public layers::SecretStore {
public:
    int32_t copy(const std::string &service, const std::string &account, std::string *secret) override {
        calls.push_back("copy " + service + " " + account);
        if (failWith) return failWith;
        auto it = items.find({service, account});
        if (it == items.end()) return ITEM_NOT_FOUND;
        *secret = it->second;
        return OK;
    }
    int32_t update(const std::string &service, const std::string &account, const std::string &secret) override {
        calls.push_back("update " + account);
        if (failWith) return failWith;
        auto it = items.find({service, account});
        if (it == items.end()) return ITEM_NOT_FOUND;
        it->second = secret;
        return OK;
    }
    int32_t add(const std::string &service, const std::string &account, const std::string &secret) override {
        calls.push_back("add " + account);
        if (failWith) return failWith;
        items[{service, account}] = secret;
        return OK;
    }
    int32_t remove(const std::string &service, const std::string &account) override {
        calls.push_back("remove " + account);
        if (failWith) return failWith;
        return items.erase({service, account}) ? OK : ITEM_NOT_FOUND;
    }

    std::map<std::pair<std::string, std::string>, std::string> items;
    std::vector<std::string> calls;
    int32_t failWith{0};
};

const std::string SERVICE = "org.example.game.account-center";

rapidjson::Document parse(const std::string &json) {
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    EXPECT_FALSE(doc.HasParseError()) << json;
    return doc;
}

class AccountStorageTest : public ::testing::Test {
protected:
    std::string request(const std::string &json) { return bridge.handleStorageRequest(json); }
    std::shared_ptr<FakeStore> store = std::make_shared<FakeStore>();
    AccountSecurityBridge bridge{store, "org.example.game"};
};

TEST_F(AccountStorageTest, GetSetRemoveRoundTrip) {
    EXPECT_EQ(parse(request(R"({"op":"get","key":"token","id":"a"})")), parse(R"({"id":"a","ok":true,"value":null})"));
    EXPECT_EQ(parse(request(R"({"op":"remove","key":"token","id":"b"})")), parse(R"({"id":"b","ok":true})"));

    EXPECT_EQ(parse(request(R"({"op":"set","key":"token","value":"s1","id":1})")), parse(R"({"id":1,"ok":true})"));
    EXPECT_EQ(store->calls, (std::vector<std::string>{"copy " + SERVICE + " token", "remove token", "update token",
                                                      "add token"}));
    store->calls.clear();
    request(R"({"op":"set","key":"token","value":"s2 \u00e9\ud83d\ude00"})");
    EXPECT_EQ(store->calls, std::vector<std::string>{"update token"}); // existing item: update only
    EXPECT_EQ(parse(request(R"({"op":"get","key":"token","id":2.5})")),
              parse(R"({"id":2.5,"ok":true,"value":"s2 \u00e9\ud83d\ude00"})"));

    EXPECT_EQ(parse(request(R"({"op":"remove","key":"token","id":null})")), parse(R"({"id":null,"ok":true})"));
    EXPECT_TRUE(store->items.empty());
}

TEST_F(AccountStorageTest, IdIsEchoedWhateverItsType) {
    for (const char *id : {R"("text")", "7", "-0.5", "true", "null", R"({"n":[1,"x"]})", "[]"}) {
        const std::string reply = request(std::string(R"({"op":"get","key":"k","id":)") + id + "}");
        EXPECT_EQ(parse(reply)["id"], parse(id)) << reply;
    }
}

TEST_F(AccountStorageTest, BadRequestsFailWithTheStorageError) {
    const std::string key512(512, 'k');
    const std::string key513(513, 'k');
    std::string surrogates; // 256 characters outside the BMP: 512 UTF-16 units, 1024 UTF-8 bytes
    for (int i = 0; i < 256; ++i) surrogates += "\xF0\x9F\x98\x80";
    EXPECT_TRUE(parse(request(R"({"op":"set","value":"v","key":")" + key512 + "\"}"))["ok"].GetBool());
    EXPECT_TRUE(parse(request(R"({"op":"set","value":"v","key":")" + surrogates + "\"}"))["ok"].GetBool());

    const std::pair<const char *, std::string> cases[] = {
        {"key of 513 characters", R"({"op":"get","id":"x","key":")" + key513 + "\"}"},
        {"empty key", R"({"op":"get","id":"x","key":""})"},
        {"numeric key", R"({"op":"get","id":"x","key":5})"},
        {"missing key", R"({"op":"get","id":"x"})"},
        {"unknown op", R"({"op":"list","id":"x","key":"k"})"},
        {"missing op", R"({"id":"x","key":"k"})"},
        {"set without string value", R"({"op":"set","id":"x","key":"k","value":3})"},
        {"set without value", R"({"op":"set","id":"x","key":"k"})"},
        {"op with a trailing NUL", "{\"op\":\"get\\u0000\",\"id\":\"x\",\"key\":\"k\"}"},
    };
    for (const auto &[name, json] : cases) {
        EXPECT_EQ(parse(request(json)), parse(R"({"id":"x","ok":false,"error":"secure_storage_error"})")) << name;
    }
    for (const char *notAnObject : {"", "not json", "[1,2]", "\"text\"", "{\"op\":\"get\",", "{} trailing"}) {
        EXPECT_EQ(parse(request(notAnObject)), parse(R"({"id":"","ok":false,"error":"secure_storage_error"})"))
            << notAnObject;
    }
}

TEST_F(AccountStorageTest, StoreFailuresAndUndecodableItemsAreReportedAsErrors) {
    const std::string error = R"({"id":"x","ok":false,"error":"secure_storage_error"})";
    store->items[{SERVICE, "bin"}] = "\xFF\xFE";
    EXPECT_EQ(parse(request(R"({"op":"get","key":"bin","id":"x"})")), parse(error));

    store->failWith = layers::SecretStatus::NOT_AVAILABLE;
    for (const char *op : {"get", "remove"}) {
        EXPECT_EQ(parse(request(std::string(R"({"key":"k","id":"x","op":")") + op + "\"}")), parse(error)) << op;
    }
    EXPECT_EQ(parse(request(R"({"op":"set","key":"k","value":"v","id":"x"})")), parse(error));
}

// RS256 requests with keys, signatures and messages made by openssl.
class AccountVerifyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        keys = new test::RsaFixture();
        ASSERT_TRUE(keys->makeKey("k2048", 2048));
        ASSERT_TRUE(keys->makeKey("k4096", 4096));
        ASSERT_TRUE(keys->makeKey("k512", 512));
    }
    static void TearDownTestSuite() {
        delete keys;
        keys = nullptr;
    }

    static std::string base64Url(const std::vector<uint8_t> &bytes) {
        static const char *ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
        std::string out;
        for (size_t i = 0; i < bytes.size(); i += 3) {
            uint32_t group = bytes[i] << 16;
            if (i + 1 < bytes.size()) group |= bytes[i + 1] << 8;
            if (i + 2 < bytes.size()) group |= bytes[i + 2];
            const size_t chars = std::min<size_t>(4, bytes.size() - i + 1);
            for (size_t j = 0; j < chars; ++j) out += ALPHABET[(group >> (18 - 6 * j)) & 0x3F];
        }
        return out;
    }

    static std::string request(const std::string &n, const std::string &e, const std::string &signature,
                               const std::string &canonical, const std::string &id = "\"r\"") {
        return "{\"id\":" + id + ",\"n\":\"" + n + "\",\"e\":\"" + e + "\",\"signature\":\"" + signature +
               "\",\"canonical\":\"" + canonical + "\"}";
    }

    static bool verified(const std::string &json) {
        rapidjson::Document reply = parse(AccountSecurityBridge::handleVerifyRequest(json));
        EXPECT_TRUE(reply["ok"].GetBool());
        return reply["verified"].GetBool();
    }

    static test::RsaFixture *keys;
};
test::RsaFixture *AccountVerifyTest::keys = nullptr;

TEST_F(AccountVerifyTest, VerifiesSignaturesOfBothKeySizes) {
    const std::string e = base64Url({0x01, 0x00, 0x01}); // "AQAB"
    for (const char *name : {"k2048", "k4096"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> modulus = keys->modulus(name);
        ASSERT_GE(modulus[0], 0x80); // DER needs the leading zero byte for this modulus
        const std::string n = base64Url(modulus);
        const std::string sig = base64Url(keys->sign(name, "account=1;nonce=9"));
        EXPECT_TRUE(verified(request(n, e, sig, "account=1;nonce=9")));
        EXPECT_FALSE(verified(request(n, e, sig, "account=2;nonce=9")));
        EXPECT_FALSE(verified(request(n, base64Url({0x01, 0x00, 0x03}), sig, "account=1;nonce=9")));
        // Padded base64 of the same bytes is still accepted; damaged text is not.
        EXPECT_TRUE(verified(request(n + std::string((4 - n.size() % 4) % 4, '='), e, sig, "account=1;nonce=9")));
        EXPECT_FALSE(verified(request(n, e, sig.substr(0, sig.size() - 1) + "*", "account=1;nonce=9")));
        EXPECT_FALSE(verified(request(n, e, "A" + sig.substr(1, sig.size() - 2), "account=1;nonce=9")));
    }
    const std::string n = base64Url(keys->modulus("k2048"));
    const std::string sig4096 = base64Url(keys->sign("k4096", "m"));
    EXPECT_FALSE(verified(request(n, e, sig4096, "m"))); // wrong key
}

TEST_F(AccountVerifyTest, SizeBoundsAndMissingMembersGiveFalse) {
    const std::vector<uint8_t> modulus = keys->modulus("k2048");
    const std::string sig = base64Url(keys->sign("k2048", "m"));
    const std::string e = "AQAB";
    std::vector<uint8_t> shortModulus(255, 0xC1);
    std::vector<uint8_t> longModulus(1025, 0xC1);
    std::vector<uint8_t> padded(modulus);
    padded.insert(padded.begin(), 0x00); // 257 bytes: the same key with a redundant zero
    EXPECT_FALSE(verified(request(base64Url(shortModulus), e, sig, "m")));
    EXPECT_FALSE(verified(request(base64Url(longModulus), e, sig, "m")));
    EXPECT_TRUE(verified(request(base64Url(padded), e, sig, "m")));
    // A 512-bit key behind 192 zero bytes is 256 bytes long, yet still too short.
    std::vector<uint8_t> weak(192, 0x00);
    const std::vector<uint8_t> weakModulus = keys->modulus("k512");
    weak.insert(weak.end(), weakModulus.begin(), weakModulus.end());
    ASSERT_EQ(weak.size(), 256U);
    const std::string weakSig = base64Url(keys->sign("k512", "m"));
    EXPECT_FALSE(verified(request(base64Url(weak), e, weakSig, "m")));
    EXPECT_FALSE(verified(request(base64Url(modulus), "", sig, "m")));
    EXPECT_FALSE(verified(request(base64Url(modulus), base64Url(std::vector<uint8_t>(9, 1)), sig, "m")));
    EXPECT_TRUE(verified(request(base64Url(modulus), base64Url({0, 0, 0, 0, 0, 1, 0, 1}), sig, "m")));

    rapidjson::Document reply = parse(AccountSecurityBridge::handleVerifyRequest(R"({"id":42,"n":"AQAB"})"));
    EXPECT_EQ(reply, parse(R"({"id":42,"ok":true,"verified":false})"));
    reply = parse(AccountSecurityBridge::handleVerifyRequest("garbage"));
    EXPECT_EQ(reply, parse(R"({"id":"","ok":true,"verified":false})"));
    const std::string noCanonical = "{\"n\":\"" + base64Url(modulus) + "\",\"e\":\"AQAB\",\"signature\":\"" + sig +
                                    "\",\"canonical\":5}";
    EXPECT_FALSE(verified(noCanonical));
}

TEST(AccountSecurityCodecTest, Base64UrlDecoding) {
    using V = std::vector<uint8_t>;
    const std::pair<const char *, std::optional<V>> cases[] = {
        {"", V{}},
        {"AQ", V{0x01}},          // 2 mod 4: two "=" added
        {"AQA", V{0x01, 0x00}},   // 3 mod 4: one "=" added
        {"AQAB", V{0x01, 0x00, 0x01}},
        {"AQ==", V{0x01}},
        {"-_-_", V{0xFB, 0xFF, 0xBF}},
        {"+/+/", V{0xFB, 0xFF, 0xBF}}, // the standard alphabet is what is finally decoded
        {"A", std::nullopt},            // 1 mod 4 cannot be padded into base64
        {"AQ=B", std::nullopt},
        {"AQ A", std::nullopt},
        {"AQ\nA", std::nullopt},
        {"A===", std::nullopt},
        {"AQAB=", std::nullopt},
    };
    for (const auto &[text, expected] : cases) EXPECT_EQ(account::decodeBase64Url(text), expected) << text;
}

// OpenSSL's block decoder trims blanks, line ends and "-" around the text and reads "=" as zero
// bits; none of that may pass as base64url.
TEST(AccountSecurityCodecTest, Base64UrlRefusesWhatTheBlockDecoderForgives) {
    for (const char *text :
         {" AQAB", "\tAQAB", "AQAB    ", "AQAB\n\n\n\n", "AQAB\r\n\r\n", "====", "AQ==AQ==", "=AQA"}) {
        EXPECT_EQ(account::decodeBase64Url(text), std::nullopt) << text;
    }
    EXPECT_EQ(account::decodeBase64Url("AQ="), (std::vector<uint8_t>{0x01})) << "given padding is completed";
}

TEST(AccountSecurityCodecTest, DerEncoding) {
    using V = std::vector<uint8_t>;
    EXPECT_EQ(account::derInteger({0x7F}), (V{0x02, 0x01, 0x7F}));
    EXPECT_EQ(account::derInteger({0x80}), (V{0x02, 0x02, 0x00, 0x80}));
    const V big(256, 0xFF);
    const V der = account::derInteger(big);
    EXPECT_EQ(V(der.begin(), der.begin() + 5), (V{0x02, 0x82, 0x01, 0x01, 0x00}));
    EXPECT_EQ(der.size(), 5u + 256u);
    const V key = account::derRsaPublicKey(V(128, 0x40), {0x01, 0x00, 0x01});
    EXPECT_EQ(V(key.begin(), key.begin() + 6), (V{0x30, 0x81, 0x88, 0x02, 0x81, 0x80}));
    EXPECT_EQ(V(key.end() - 5, key.end()), (V{0x02, 0x03, 0x01, 0x00, 0x01}));
}

// The whole path: request on the bridge wrapper, reply from the engine thread's queue.
using FakeApp = test::SchedulerApplication;

std::vector<std::pair<std::string, std::string>> toScript;
void recordToScript(const std::string &event, const std::string &arg) { toScript.emplace_back(event, arg); }

TEST(AccountSecurityBridgeTest, RepliesArriveFromTheEngineQueueAfterTheRequest) {
    auto store = std::make_shared<FakeStore>();
    AccountSecurityBridge bridge(store, "org.example.game");
    bridge.registerListeners();
    JsbBridge::setScriptForwarder(recordToScript);
    toScript.clear();

    // Without an application the reply is dropped.
    invokeJsbBridgeCallByScript(AccountSecurityBridge::STORAGE_REQUEST, R"({"op":"get","key":"k"})");

    auto app = ApplicationManager::getInstance()->createApplication<FakeApp>(0, nullptr);
    auto engine = std::static_pointer_cast<FakeApp>(app)->engine;
    invokeJsbBridgeCallByScript(AccountSecurityBridge::STORAGE_REQUEST, R"({"op":"set","key":"k","value":"v","id":1})");
    invokeJsbBridgeCallByScript(AccountSecurityBridge::VERIFY_REQUEST, R"({"id":2})");
    EXPECT_TRUE(toScript.empty());
    EXPECT_EQ(store->items.size(), 1u); // the work itself happened inside the call

    engine->scheduler->runFunctionsToBePerformedInOrvixThread();
    ASSERT_EQ(toScript.size(), 2u);
    EXPECT_EQ(toScript[0].first, AccountSecurityBridge::STORAGE_RESULT);
    EXPECT_EQ(parse(toScript[0].second), parse(R"({"id":1,"ok":true})"));
    EXPECT_EQ(toScript[1].first, AccountSecurityBridge::VERIFY_RESULT);
    EXPECT_EQ(parse(toScript[1].second), parse(R"({"id":2,"ok":true,"verified":false})"));

    ApplicationManager::getInstance()->releaseAllApplications();
    JsbBridgeWrapper::sharedInstance()->removeAllListeners();
    JsbBridge::setScriptForwarder(nullptr);
}

// A script may hand the bridge any text: 200,000 nested arrays (400 KB) are refused as the
// parse goes, with a log line, instead of recursing once per level; nesting within the bound
// is still echoed.
TEST(AccountSecurityBridgeTest, DeepNestingIsRefusedThroughTheBridge) {
    auto store = std::make_shared<FakeStore>();
    AccountSecurityBridge bridge(store, "org.example.game");
    bridge.registerListeners();
    JsbBridge::setScriptForwarder(recordToScript);
    toScript.clear();
    auto app = ApplicationManager::getInstance()->createApplication<FakeApp>(0, nullptr);
    auto engine = std::static_pointer_cast<FakeApp>(app)->engine;

    const auto nested = [](size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    const std::string shallow = nested(100);
    const std::string printed = test::captureStdout([&] {
        for (const char *event : {AccountSecurityBridge::STORAGE_REQUEST, AccountSecurityBridge::VERIFY_REQUEST}) {
            invokeJsbBridgeCallByScript(event, R"({"op":"get","key":"k","id":)" + nested(200000) + "}");
            invokeJsbBridgeCallByScript(event, nested(200000));
            invokeJsbBridgeCallByScript(event, R"({"op":"get","key":"k","id":)" + shallow + "}");
        }
    });
    size_t refusals = 0;
    for (const auto &line : test::splitLines(printed)) refusals += line.find("nests deeper than") != std::string::npos;
    EXPECT_EQ(refusals, 4u) << printed;
    engine->scheduler->runFunctionsToBePerformedInOrvixThread();
    ASSERT_EQ(toScript.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        const rapidjson::Document reply = parse(toScript[i].second);
        if (i % 3 == 2) {
            EXPECT_EQ(reply["id"], parse(shallow)) << i;
        } else {
            EXPECT_EQ(reply["id"], parse(R"("")")) << i;
        }
    }
    EXPECT_EQ(parse(toScript[0].second), parse(R"({"id":"","ok":false,"error":"secure_storage_error"})"));
    EXPECT_EQ(parse(toScript[4].second), parse(R"({"id":"","ok":true,"verified":false})"));
    EXPECT_EQ(store->calls.size(), 1u); // only the request within the bound reached the store

    ApplicationManager::getInstance()->releaseAllApplications();
    JsbBridgeWrapper::sharedInstance()->removeAllListeners();
    JsbBridge::setScriptForwarder(nullptr);
}

} // namespace
} // namespace ox
