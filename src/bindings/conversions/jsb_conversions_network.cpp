#include "bindings/conversions/jsb_conversions_network.h"

#include "bindings/conversions/jsb_conversions_report.h"
#include "script/jswrapper/v8/HandleObject.h"
#include "script/jswrapper/v8/Object.h"
#include "layers/url-session/DownloaderTypes.h"

bool seval_to_DownloaderHints(const se::Value &v, ox::network::DownloaderHints *ret) { // NOLINT
    if (!ret) return false;
    if (!v.isObject()) {
        SE_CONVERSION_REPORT("Convert parameter to DownloaderHints failed!");
        return false;
    }
    se::Object *obj = v.toObject();
    se::Value count, timeout, suffix;
    if (obj->getProperty("countOfMaxProcessingTasks", &count) && count.isNumber() &&
        obj->getProperty("timeoutInSeconds", &timeout) && timeout.isNumber() &&
        obj->getProperty("tempFileNameSuffix", &suffix) && suffix.isString()) {
        ret->countOfMaxProcessingTasks = count.toUint32();
        ret->timeoutInSeconds = timeout.toUint32();
        ret->tempFileNameSuffix = suffix.toString();
        return true;
    }
    ret->countOfMaxProcessingTasks = 0;
    ret->timeoutInSeconds = 0;
    ret->tempFileNameSuffix.clear();
    return false;
}

bool nativevalue_to_se(const ox::network::DownloadTask &from, se::Value *to, se::Object * /*ctx*/) {
    if (!to) return false;
    se::HandleObject obj(se::Object::createPlainObject());
    obj->setProperty("identifier", se::Value(from.identifier));
    obj->setProperty("requestURL", se::Value(from.requestURL));
    obj->setProperty("storagePath", se::Value(from.storagePath));
    to->setObject(obj);
    return true;
}

bool nativevalue_to_se(const ox::network::DownloadTask &from, se::Value &to, se::Object *ctx) {
    return nativevalue_to_se(from, &to, ctx);
}
