#include "network/SocketIOParse.h"

#include <climits>
#include <cstring>

#include "base/Log.h"

namespace ox::network {

namespace {

using Version = SocketIOPacket::SocketIOVersion;
using Action = SocketIOFrame::Action;
constexpr size_t NPOS = std::string::npos;

// Positions reach the log as ints; frames are far below 2 GiB, but the cast stays checked.
int logPos(size_t pos) { return pos > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(pos); }

SocketIOFrame dropped(const char *why) {
    OX_LOGI("SIOClientImpl::onMessage dropped a malformed frame: %s", why);
    return {};
}

SocketIOFrame act(Action action, std::string endpoint, std::string name, std::string data) {
    SocketIOFrame frame;
    frame.action = action;
    frame.endpoint = std::move(endpoint);
    frame.name = std::move(name);
    frame.data = std::move(data);
    return frame;
}

SocketIOFrame reply(std::string text) {
    SocketIOFrame frame;
    frame.action = Action::REPLY;
    frame.reply = std::move(text);
    return frame;
}

// The payload normally reads ["name",data...]: the name between the first two double quotes,
// the data the rest of the array as JSON text.
SocketIOFrame parseEventV10x(const std::string &endpoint, const std::string &payload) {
    OX_LOGD("Event Received (%s)", payload.c_str());
    const size_t q1 = payload.find('"');
    if (q1 == NPOS) return dropped("event without a name");
    size_t q2 = payload.find('"', q1 + 1);
    if (q2 == NPOS) return dropped("event name without its closing quote");
    q2 -= q1 + 1; // counted within the part after the first quote
    const long long nameLength = static_cast<long long>(q2) - static_cast<long long>(q1) + 1;
    std::string name = payload.substr(q1 + 1, nameLength < 0 ? NPOS : static_cast<size_t>(nameLength));
    OX_LOGI("event name %s between %i and %i", name.c_str(), logPos(q1), logPos(q2));
    const size_t start = q2 + 4;
    if (start > payload.size()) return dropped("event data past the end");
    std::string data = payload.size() > start ? payload.substr(start, payload.size() - start - 1) : std::string();
    return act(Action::EVENT, endpoint, std::move(name), std::move(data));
}

SocketIOFrame parseMessageV10x(std::string payload) {
    if (payload.empty()) return dropped("message without a packet type");
    const char m = payload[0];
    OX_LOGI("Message code: [%i]", m - '0');
    const size_t s = payload.find('/');
    const size_t b = payload.find('[');
    std::string endpoint;
    if (b != NPOS) {
        if (s != NPOS && s < b) endpoint = payload.substr(s, b - s - 1);
    } else if (s != NPOS) {
        endpoint = payload.substr(s);
    }
    if (endpoint.empty()) endpoint = "/";
    payload.erase(0, 1);
    if (endpoint != "/") {
        if (endpoint.size() > payload.size()) return dropped("endpoint longer than the frame");
        payload.erase(0, endpoint.size());
        if (!payload.empty()) payload.erase(0, 1);
    }
    switch (m) {
        case '0':
            OX_LOGI("Socket Connected");
            return act(Action::CONNECT, endpoint, "connect", payload);
        case '1':
            OX_LOGI("Socket Disconnected");
            return act(Action::DISCONNECT, endpoint, "disconnect", payload);
        case '2':
            return parseEventV10x(endpoint, payload);
        case '3':
            OX_LOGI("Message Ack");
            return {};
        case '4':
            OX_LOGE("Error");
            return act(Action::FIRE, endpoint, "error", payload);
        case '5':
            OX_LOGI("Binary Event");
            return {};
        case '6':
            OX_LOGI("Binary Ack");
            return {};
        default:
            return {};
    }
}

SocketIOFrame parseV10x(int control, const std::string &payload) {
    switch (control) {
        case 0:
            OX_LOGI("Not supposed to receive control 0 for websocket");
            OX_LOGI("That's not good");
            return {};
        case 1:
            OX_LOGI("Not supposed to receive control 1 for websocket");
            return {};
        case 2:
            OX_LOGI("Ping received, send pong");
            return reply("3" + payload);
        case 3:
            OX_LOGI("Pong received");
            if (payload == "probe") {
                OX_LOGI("Request Update");
                return reply("5");
            }
            return {};
        case 4:
            return parseMessageV10x(payload);
        case 5:
            OX_LOGI("Upgrade required");
            return {};
        case 6:
            OX_LOGI("Noop\n");
            return {};
        default:
            return {};
    }
}

// The data normally reads {"name":"N","args":[...]}: the name between its quotes, the data the
// inside of the args array.
SocketIOFrame parseEventV09x(const std::string &endpoint, const std::string &data) {
    const size_t c = data.find(':');
    const size_t k = data.find(',');
    if (c == NPOS || (k != NPOS && k <= c)) return act(Action::FIRE, endpoint, "", data);
    if (c + 2 > data.size()) return dropped("event name past the end");
    if (k == NPOS || k + 9 > data.size()) return dropped("event arguments past the end");
    const long long nameLength = static_cast<long long>(k) - static_cast<long long>(c) - 3;
    std::string name = data.substr(c + 2, nameLength < 0 ? NPOS : static_cast<size_t>(nameLength));
    const size_t start = k + 9;
    std::string args = data.size() >= start + 2 ? data.substr(start, data.size() - start - 2) : std::string();
    return act(Action::FIRE, endpoint, std::move(name), std::move(args));
}

SocketIOFrame parseV09x(int control, std::string payload) {
    for (int skip = 0; skip < 2; ++skip) { // the type's and the message id's sections
        const size_t colon = payload.find(':');
        if (colon != NPOS) payload.erase(0, colon + 1);
    }
    std::string endpoint = payload;
    std::string data = payload;
    if (const size_t colon = payload.find(':'); colon != NPOS) {
        endpoint = payload.substr(0, colon);
        data = payload.substr(colon + 1);
    }
    if (endpoint.empty()) endpoint = "/";
    switch (control) {
        case 0:
            OX_LOGI("Received Disconnect Signal for Endpoint: %s\n", endpoint.c_str());
            return act(Action::DISCONNECT, endpoint, "disconnect", data);
        case 1:
            OX_LOGI("Connected to endpoint: %s \n", endpoint.c_str());
            return act(Action::CONNECT, endpoint, "connect", data);
        case 2:
            OX_LOGI("Heartbeat received\n");
            return {};
        case 3:
            OX_LOGD("Message received: %s \n", data.c_str());
            return act(Action::MESSAGE, endpoint, "message", data);
        case 4:
            OX_LOGD("JSON Message Received: %s \n", data.c_str());
            return act(Action::MESSAGE, endpoint, "json", data);
        case 5:
            OX_LOGD("Event Received with data: %s \n", data.c_str());
            return parseEventV09x(endpoint, data);
        case 6:
            OX_LOGI("Message Ack\n");
            return {};
        case 7:
            OX_LOGE("Error\n");
            return act(Action::FIRE, endpoint, "error", data);
        case 8:
            OX_LOGI("Noop\n");
            return {};
        default:
            return {};
    }
}

bool handshakeFails(const char *why) {
    OX_LOGE("SIOClientImpl::handshake() cannot read the handshake body: %s", why);
    return false;
}

// A session id goes into the socket's URL as it stands: it is taken only when it is one token
// of the characters servers make them of.
bool isSessionId(const std::string &sid) {
    if (sid.empty()) return false;
    for (const char c : sid) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && std::strchr("-_.~+=", c) == nullptr) return false;
    }
    return true;
}

} // namespace

int socketIOAtoi(const std::string &text, size_t from) {
    size_t i = from;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    return static_cast<int>(value);
}

bool parseSocketIOHandshake(const std::string &body, SocketIOHandshake *out) {
    *out = SocketIOHandshake{};
    if (body.find('}') != NPOS) {
        // Engine.IO: length prefix, open digit, then {"sid":"...","upgrades":[...],"pingInterval":N,...};
        // the members are taken by their order.
        out->version = Version::V10x;
        const size_t open = body.find('{');
        if (open == NPOS) return handshakeFails("no object");
        std::string s = body.substr(open);
        size_t p = s.find(':');
        const size_t c = s.find(',');
        if (p == NPOS || c == NPOS || c < p + 3) return handshakeFails("no session id");
        out->sid = s.substr(p + 2, c - p - 3);
        out->sidAt = open + p + 2;
        s.erase(0, c + 1);
        if (const size_t comma = s.find(','); comma != NPOS) s.erase(0, comma + 1);
        p = s.find(':');
        if (p == NPOS) return handshakeFails("no ping interval");
        const int interval = socketIOAtoi(s, p + 1);
        out->heartbeat = interval / 1000;
    } else {
        // 0.9: sid ":" heartbeat timeout ":" close timeout ":" transports
        std::string s = body;
        const size_t colon = s.find(':');
        if (colon == NPOS) return handshakeFails("no separator");
        out->sid = s.substr(0, colon);
        s.erase(0, colon + 1);
        out->heartbeat = s.find(':') != NPOS ? socketIOAtoi(s, 0) : 0;
    }
    if (!isSessionId(out->sid)) return handshakeFails("no session id");
    if (out->heartbeat < 0) out->heartbeat = 0; // a negative period would make no sense to the timer
    return true;
}

SocketIOFrame parseSocketIOFrame(Version version, const char *bytes, size_t length) {
    const std::string text = bytes ? std::string(bytes, length) : std::string();
    OX_LOGD("SIOClientImpl::onMessage received: %s", text.c_str());
    const int control = !text.empty() && text[0] >= '0' && text[0] <= '9' ? text[0] - '0' : 0;
    std::string payload = text.empty() ? std::string() : text.substr(1);
    return version == Version::V10x ? parseV10x(control, payload) : parseV09x(control, std::move(payload));
}

} // namespace ox::network
