#include "application/AccountSecurityBridge.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>
#include <mutex>

#include "application/ApplicationManager.h"
#include "application/internal/AccountSecurityCodec.h"
#include "base/JsonDocument.h"
#include "base/Log.h"
#include "base/Scheduler.h"
#include "layers/security/RsaVerifier.h"
#include "platform/JsbBridge.h"
#include "platform/BaseEngine.h"

namespace ox {
namespace {

constexpr size_t MAX_KEY_UTF16 = 512;
constexpr size_t MIN_MODULUS_BYTES = 256;
constexpr size_t MAX_MODULUS_BYTES = 1024;
constexpr size_t MAX_EXPONENT_BYTES = 8;

// Any argument that is not a JSON object reads as an empty object.
rapidjson::Document parseRequest(const std::string &arg) {
    rapidjson::Document doc;
    const json::ParseOutcome outcome = json::parseBounded<rapidjson::kParseValidateEncodingFlag>(doc, arg.data(), arg.size());
    if (outcome.tooDeep) {
        OX_LOGW("[AccountSecurityBridge] request refused: JSON nests deeper than %u levels", json::MAX_NESTING);
    }
    if (!outcome.ok() || !doc.IsObject()) doc.SetObject();
    return doc;
}

const rapidjson::Value *member(const rapidjson::Document &doc, const char *name) {
    auto it = doc.FindMember(name);
    return it == doc.MemberEnd() ? nullptr : &it->value;
}

// Starts the reply with the request's "id" (the empty string when missing).
rapidjson::Document startReply(const rapidjson::Document &request) {
    rapidjson::Document reply(rapidjson::kObjectType);
    auto &alloc = reply.GetAllocator();
    rapidjson::Value id;
    if (const rapidjson::Value *requestId = member(request, "id")) id.CopyFrom(*requestId, alloc);
    else id.SetString("", alloc);
    reply.AddMember("id", id, alloc);
    return reply;
}

std::string serialise(const rapidjson::Document &reply) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    reply.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::optional<std::vector<uint8_t>> decodeMember(const rapidjson::Document &request, const char *name) {
    const rapidjson::Value *value = member(request, name);
    if (!value || !value->IsString()) return std::nullopt;
    return account::decodeBase64Url(std::string_view(value->GetString(), value->GetStringLength()));
}

// Replies reach script from the engine thread's queue; with no application, engine or
// scheduler left the reply is dropped.
void reply(const char *event, std::string json) {
    auto app = ApplicationManager::getInstance()->getCurrentAppSafe();
    auto engine = app ? app->getEngine() : nullptr;
    auto scheduler = engine ? engine->getScheduler() : nullptr;
    if (!scheduler) return;
    scheduler->performFunctionInOrvixThread([name = std::string(event), text = std::move(json)]() {
        JsbBridgeWrapper::sharedInstance()->dispatchEventToScript(name, text);
    });
}

} // namespace

AccountSecurityBridge::AccountSecurityBridge(std::shared_ptr<layers::SecretStore> store,
                                             const std::string &applicationId)
    : _store(std::move(store)), _service(applicationId + ".account-center") {}

void AccountSecurityBridge::install(const std::string &applicationId) {
    static std::once_flag once;
    std::call_once(once, [&applicationId]() {
        static AccountSecurityBridge bridge(layers::createSystemSecretStore(), applicationId);
        bridge.registerListeners();
        OX_LOGI("[AccountSecurityBridge] Native account and store handlers ready");
    });
}

void AccountSecurityBridge::registerListeners() {
    JsbBridgeWrapper *wrapper = JsbBridgeWrapper::sharedInstance();
    wrapper->addScriptEventListener(STORAGE_REQUEST, std::make_shared<const JsbBridgeWrapper::Listener>(
                                                         [this](const std::string &arg) {
                                                             reply(STORAGE_RESULT, handleStorageRequest(arg));
                                                         }));
    wrapper->addScriptEventListener(VERIFY_REQUEST, std::make_shared<const JsbBridgeWrapper::Listener>(
                                                        [](const std::string &arg) {
                                                            reply(VERIFY_RESULT, handleVerifyRequest(arg));
                                                        }));
}

std::string AccountSecurityBridge::handleStorageRequest(const std::string &arg) const {
    const rapidjson::Document request = parseRequest(arg);
    rapidjson::Document out = startReply(request);
    auto &alloc = out.GetAllocator();

    int32_t status = layers::SecretStatus::BAD_PARAM;
    const rapidjson::Value *key = member(request, "key");
    std::optional<size_t> keyLength;
    if (key && key->IsString()) keyLength = account::utf16Length(std::string_view(key->GetString(), key->GetStringLength()));
    if (keyLength && *keyLength >= 1 && *keyLength <= MAX_KEY_UTF16 && _store) {
        const std::string account(key->GetString(), key->GetStringLength());
        const rapidjson::Value *opValue = member(request, "op");
        const std::string op = opValue && opValue->IsString() ? std::string(opValue->GetString(), opValue->GetStringLength()) : std::string();
        const rapidjson::Value *value = member(request, "value");
        if (op == "get") {
            std::string secret;
            status = _store->copy(_service, account, &secret);
            if (status == layers::SecretStatus::OK) {
                if (account::utf16Length(secret)) {
                    out.AddMember("value", rapidjson::Value(secret.data(), static_cast<rapidjson::SizeType>(secret.size()), alloc), alloc);
                } else {
                    status = layers::SecretStatus::DECODE;
                }
            } else if (status == layers::SecretStatus::ITEM_NOT_FOUND) {
                out.AddMember("value", rapidjson::Value(rapidjson::kNullType), alloc);
                status = layers::SecretStatus::OK;
            }
            if (!secret.empty()) explicit_bzero(secret.data(), secret.size());
        } else if (op == "set" && value && value->IsString()) {
            const std::string secret(value->GetString(), value->GetStringLength());
            status = _store->update(_service, account, secret);
            if (status == layers::SecretStatus::ITEM_NOT_FOUND) status = _store->add(_service, account, secret);
        } else if (op == "remove") {
            status = _store->remove(_service, account);
            if (status == layers::SecretStatus::ITEM_NOT_FOUND) status = layers::SecretStatus::OK;
        }
    }

    const bool ok = status == layers::SecretStatus::OK;
    out.AddMember("ok", ok, alloc);
    if (!ok) {
        out.RemoveMember("value");
        out.AddMember("error", "secure_storage_error", alloc);
    }
    return serialise(out);
}

std::string AccountSecurityBridge::handleVerifyRequest(const std::string &arg) {
    const rapidjson::Document request = parseRequest(arg);
    rapidjson::Document out = startReply(request);
    auto &alloc = out.GetAllocator();

    bool verified = false;
    // The key's size is counted without leading zero bytes, which would otherwise pass off a
    // short modulus as a long one.
    auto modulus = decodeMember(request, "n");
    if (modulus) modulus = account::withoutLeadingZeros(*modulus);
    const auto exponent = decodeMember(request, "e");
    const auto signature = decodeMember(request, "signature");
    const rapidjson::Value *canonical = member(request, "canonical");
    if (modulus && modulus->size() >= MIN_MODULUS_BYTES && modulus->size() <= MAX_MODULUS_BYTES && exponent &&
        !exponent->empty() && exponent->size() <= MAX_EXPONENT_BYTES && signature && canonical &&
        canonical->IsString()) {
        verified = layers::verifyRsaPkcs1Sha256(account::derRsaPublicKey(*modulus, *exponent),
                                                std::string_view(canonical->GetString(), canonical->GetStringLength()),
                                                *signature);
    }
    out.AddMember("ok", true, alloc);
    out.AddMember("verified", verified, alloc);
    return serialise(out);
}

} // namespace ox
