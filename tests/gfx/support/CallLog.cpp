#include "gfx/support/CallLog.h"

#include <algorithm>
#include <sstream>
#include <utility>

namespace ox::gfx::test {

Arg::Arg(double value) {
    std::ostringstream out;
    out << value;
    _text = out.str();
}

Arg::Arg(const void *object) {
    if (!object) {
        _text = "null";
        return;
    }
    std::ostringstream out;
    out << object;
    _text = out.str();
}

Arg list(const Args &items) {
    std::ostringstream out;
    for (const Arg &item : items) out << item << ';';
    return Arg(out.str());
}

std::string callText(std::string_view name, const Args &args) {
    std::ostringstream out;
    out << name;
    for (const Arg &arg : args) out << ' ' << arg;
    return out.str();
}

std::string CallRecord::text() const { return callText(name, args); }

void CallLog::add(std::string name, const void *object, Args args) {
    std::lock_guard<std::mutex> lock(_mutex);
    _records.push_back({std::move(name), object, std::move(args), std::this_thread::get_id()});
}

std::vector<CallRecord> CallLog::records() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _records;
}

std::vector<CallRecord> CallLog::take() {
    std::lock_guard<std::mutex> lock(_mutex);
    return std::exchange(_records, {});
}

std::vector<std::string> CallLog::takeTexts() {
    std::vector<std::string> out;
    for (const CallRecord &r : take()) out.push_back(r.text());
    return out;
}

std::vector<std::string> CallLog::names() const {
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<std::string> out;
    for (const CallRecord &r : _records) out.push_back(r.name);
    return out;
}

std::vector<std::string> CallLog::namesFor(const void *object) const {
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<std::string> out;
    for (const CallRecord &r : _records) {
        if (r.object == object) out.push_back(r.name);
    }
    return out;
}

size_t CallLog::count(std::string_view name) const {
    std::lock_guard<std::mutex> lock(_mutex);
    return std::count_if(_records.begin(), _records.end(), [name](const CallRecord &r) { return r.name == name; });
}

void CallLog::clear() {
    std::lock_guard<std::mutex> lock(_mutex);
    _records.clear();
}

} // namespace ox::gfx::test
