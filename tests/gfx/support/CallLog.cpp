#include "gfx/support/CallLog.h"

#include <algorithm>
#include <cctype>
#include <map>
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

std::vector<std::string> textsByFirstUse(const std::vector<CallRecord> &records) {
    std::map<std::string, size_t, std::less<>> order;
    const auto nameOf = [&](std::string_view address) {
        const auto found = order.try_emplace(std::string(address), order.size() + 1).first;
        return "#" + std::to_string(found->second);
    };
    std::vector<std::string> out;
    out.reserve(records.size());
    for (const CallRecord &record : records) {
        const std::string raw = record.name + ' ' + Arg(record.object).text() + callText("", record.args);
        std::string text;
        for (size_t i = 0; i < raw.size();) {
            if (raw.compare(i, 2, "0x") != 0) {
                text += raw[i++];
                continue;
            }
            size_t end = i + 2;
            while (end < raw.size() && std::isxdigit(static_cast<unsigned char>(raw[end]))) ++end;
            text += nameOf(std::string_view(raw).substr(i, end - i));
            i = end;
        }
        out.push_back(std::move(text));
    }
    return out;
}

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
